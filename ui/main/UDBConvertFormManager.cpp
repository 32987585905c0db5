/*
 * Opens query, file and run windows by wrapping the installed opener in a lambda and handing it to
 * the pager with a caption.
 */
#include "ui/main/UDBConvertFormManager.h"

#include "ui/main/UMDIPager.h"

#include <QFileInfo>

namespace {
// One opener for all managers, built on first use.
TDBConvertFormManager::TSqlWindowOpener& Opener() {
    static TDBConvertFormManager::TSqlWindowOpener o;
    return o;
}
} // namespace

void TDBConvertFormManager::SetSqlWindowOpener(TSqlWindowOpener opener) { Opener() = std::move(opener); }
bool TDBConvertFormManager::HasSqlWindowOpener() { return static_cast<bool>(Opener()); }

void TDBConvertFormManager::Open(TSqlOpen how, const std::string& argument, const QString& caption) {
    if (!Opener()) return;
    TDBObjectFactory* factory = FFactory;
    // The lambda copies factory and argument, so it depends neither on this object nor on the
    // caller's string.
    FPager->NewChild([factory, how, argument] { return Opener()(factory, how, argument); }, caption);
}

void TDBConvertFormManager::NewQuery() { Open(TSqlOpen::Query, {}, " Query"); }

void TDBConvertFormManager::OpenSqlFile(const std::string& fileName) {
    Open(TSqlOpen::File, fileName, " " + QFileInfo(QString::fromStdString(fileName)).fileName());
}

void TDBConvertFormManager::OpenSqlAndRun(const std::string& sql) {
    Open(TSqlOpen::Run, sql, " " + QString::fromStdString(sql));
}
