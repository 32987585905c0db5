// Adds the SQL windows to the form manager. The SQL window itself comes from
// its own part of the UI, which installs its opener here; until then the
// three commands open nothing.
#pragma once

#include "ui/main/UConvertFormManager.h"

#include <QString>

#include <functional>
#include <string>

class TDBObjectFactory;

class TDBConvertFormManager : public TConvertFormManager {
public:
    using TConvertFormManager::TConvertFormManager;
    void SetFactory(TDBObjectFactory* factory) { FFactory = factory; }

    // Captions " Query", " " + file name, " " + SQL text.
    void NewQuery();
    void OpenSqlFile(const std::string& fileName);
    void OpenSqlAndRun(const std::string& sql);

    enum class TSqlOpen { Query, File, Run };
    // Makes the SQL window (parented by the pager) for the factory and fills it:
    // argument is the file name or the SQL text.
    using TSqlWindowOpener =
        std::function<QWidget*(TDBObjectFactory* factory, TSqlOpen how, const std::string& argument)>;
    static void SetSqlWindowOpener(TSqlWindowOpener opener);
    static bool HasSqlWindowOpener();

private:
    void Open(TSqlOpen how, const std::string& argument, const QString& caption);
    TDBObjectFactory* FFactory = nullptr;
};
