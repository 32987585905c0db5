/*
 * Keeps scheduled tasks as one text file each and mirrors every saved task into a scheduling
 * backend, systemd, cron or none. The scheduler lists the store into items; an item is edited as a
 * private copy between Activate and Deactivate, and its save goes back through the scheduler,
 * which checks the task, writes the file and then installs it. If the install throws, the
 * scheduler tries to restore the earlier file and installation. The text format is line based, so
 * control characters are refused before writing. Items hold a reference to their scheduler, and a
 * refresh destroys the items handed out before it.
 */
#include "platform/UTaskScheduler.h"
#include "platform/UEncoding.h"

#include "platform/UAtomicFile.h"
#include "platform/UShellFolders.h"
#include "platform/UTaskBackends.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 names stay intact and the result
// does not depend on the locale. Names that differ only in the case of an accented letter
// therefore count as different tasks.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Indexed by TTriggerType, so the order must follow that enum. Parse turns a name's position back
// into the enum value, and a changed spelling would make stored tasks unreadable.
const char* const kTriggerTypeNames[] = {"Once",  "Daily",  "Weekly",  "MonthlyDate",  "MonthlyDow",  "Idle",
                                         "Startup", "Logon", "Connect", "Disconnect", "Lock", "Unlock"};
// Indexed by the action type when writing. Parse compares against the same words spelled out
// again, so a change here must be made there too.
const char* const kActionNames[] = {"Exec", "Email", "Message"};
// Position i names TimeProperties[i], both in the file and in Validate's messages, so reordering
// these would move stored settings to other properties.
const char* const kTimeKeys[6] = {"StopAfter", "RestartInterval", "RestartCount", "DeleteAfter", "IdleDuration", "IdleWait"};

// High digit first, so byte 0x0A becomes "0a". This lets arbitrary binary data, line breaks
// included, sit on one line of the task file.
std::string Hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// An odd length or a non-hex character fails; in the latter case the output holds the bytes read
// so far. Empty text succeeds with empty bytes.
bool Unhex(const std::string& text, std::string& bytes)
{
    if (text.size() % 2)
        return false;
    bytes.clear();
    auto val = HexDigitValue;
    for (size_t i = 0; i < text.size(); i += 2) {
        int a = val(text[i]), b = val(text[i + 1]);
        if (a < 0 || b < 0)
            return false;
        bytes += static_cast<char>(a * 16 + b);
    }
    return true;
}

// The inverse of ParseDateKey. An unset value of 0 is written as its calendar date, 1899-12-30
// 00:00:00, and comes back as 0.
std::string DateKey(TDateTime v)
{
    int y, m, d, h, n, s;
    DecodeDateTime(v, y, m, d, h, n, s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, h, n, s);
    return buf;
}

bool ParseDateKey(const std::string& t, TDateTime& v)
{
    int y, m, d, h, n, s;
    // An empty field is accepted as "no date"; otherwise all six numbers must be found, and on
    // failure the caller's value stays unchanged.
    if (t.empty()) {
        v = 0;
        return true;
    }
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &h, &n, &s) != 6)
        return false;
    v = EncodeDateTime(y, m, d, h, n, s);
    return true;
}

// Accepts plain decimal digits only, so signs and spaces fail, and leaves the output alone on
// failure.
bool ToUInt(const std::string& t, uint32_t& v)
{
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // after the loop is reliable: 4294967296 reaches it and is refused.
    if (t.empty() || t.size() > 10)
        return false;
    uint64_t r = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + static_cast<uint64_t>(c - '0');
    }
    if (r > 0xFFFFFFFFull)
        return false;
    v = static_cast<uint32_t>(r);
    return true;
}

// Stops splitting once one part is left to fill, and that part keeps its semicolons: "a;b;c" with
// a limit of 2 gives "a" and "b;c". The trigger line relies on this for its last field, the user
// name.
std::vector<std::string> SplitSemicolons(const std::string& s, size_t maxParts)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < maxParts) {
        size_t p = s.find(';', start);
        if (p == std::string::npos)
            break;
        parts.push_back(s.substr(start, p - start));
        start = p + 1;
    }
    parts.push_back(s.substr(start));
    return parts;
}

bool IsWholeNumber(const std::string& t)
{
    uint32_t v;
    return ToUInt(t, v);
}

} // namespace

// ---- helpers ----

std::vector<std::string> SplitParameters(const std::string& text)
{
    // Splits a parameter line by the Windows quoting rules without involving a shell: blanks
    // separate arguments unless quoted, quotes are dropped, and backslashes are special only
    // directly before a quote. Thus C:\dir stays as it is, and "a b" in quotes is one argument.
    std::vector<std::string> args;
    std::string cur;
    bool inArg = false, quoted = false;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg) {
                args.push_back(cur);
                cur.clear();
                inArg = false;
            }
            ++i;
            continue;
        }
        // Set before the quote is examined, so that an empty pair of quotes still yields an empty
        // argument.
        inArg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            // Each pair of backslashes before a quote gives one backslash, and an odd one left
            // over makes the quote literal. Three and a quote give one backslash and a quote
            // character; two and a quote give one backslash, and the quote is left for the next
            // round to open or close quoting.
            if (i < text.size() && text[i] == '"') {
                cur.append(n / 2, '\\');
                if (n % 2) {
                    cur += '"';
                    ++i;
                }
            } else {
                cur.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    // The last argument has no blank after it to end it. A quote that is never closed simply runs
    // to the end of the text.
    if (inArg)
        args.push_back(cur);
    return args;
}

void RefuseControlChars(const std::string& text, const std::string& what)
{
    // The loop variable is unsigned so that UTF-8 bytes from 0x80 up pass; as signed chars they
    // would be negative and fail the first test. A line break let through would start a new key in
    // the task file. Tabs are refused as well.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            throw std::runtime_error("The " + what + " must not contain line breaks or other control characters");
}

// ---- store ----

TTaskStore::TTaskStore(std::string folder) : FFolder(std::move(folder))
{
    if (FFolder.empty()) {
        std::string config = GetXdgConfigFolder();
        if (config.empty())
            throw std::runtime_error("Scheduled tasks: no home folder to keep the tasks in");
        FFolder = config + "/Sheetlane2/tasks";
    }
    // File paths are built by adding "/" and a name, so trailing slashes go. A folder of just "/"
    // is kept, or it would become empty.
    while (FFolder.size() > 1 && FFolder.back() == '/')
        FFolder.pop_back();
}

// Builds a readable file name plus a hash: "Daily Report!" gives "daily-report-" and eight hex
// digits. Runs of other characters collapse into one dash, and none is put at the start. The hash
// separates names whose readable parts are equal or were cut at 32 characters.
std::string TTaskStore::MakeId(const std::string& name) const
{
    std::string slug;
    for (char c : name) {
        char l = Lower(std::string(1, c))[0];
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9'))
            slug += l;
        else if (!slug.empty() && slug.back() != '-')
            slug += '-';
        if (slug.size() >= 32)
            break;
    }
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    uint32_t h = 2166136261u; // FNV-1a of the lower-cased name
    for (unsigned char c : Lower(name)) {
        h ^= c;
        h *= 16777619u;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", h);
    // A name without any ASCII letter or digit leaves nothing readable, and "task" stands in.
    std::string base = (slug.empty() ? "task" : slug) + "-" + buf;
    std::string id = base;
    // If the file exists, "-2", "-3" and so on are tried. Nothing is created here, so the id
    // counts as taken only after Save has written its file.
    for (int n = 2; fs::exists(FileOf(id)); ++n)
        id = base + "-" + std::to_string(n);
    return id;
}

// Guards the line format and the time settings; trigger rules, account rights and duplicate names
// are checked in CheckItem. Throws at the first problem found.
void TTaskStore::Validate(const TTaskData& t)
{
    if (t.Name.find_first_not_of(" \t") == std::string::npos)
        throw std::runtime_error("A task needs a name");
    RefuseControlChars(t.Name, "task name");
    RefuseControlChars(t.Comment, "comment");
    RefuseControlChars(t.Creator, "creator");
    RefuseControlChars(t.AccountName, "account name");
    for (const TTaskAction& a : t.Actions) {
        RefuseControlChars(a.ApplicationName, "program path");
        RefuseControlChars(a.Parameters, "parameters");
        RefuseControlChars(a.WorkingDirectory, "working folder");
        for (const std::string* f : {&a.MailSendFrom, &a.MailSendTo, &a.MailSubject, &a.MailContent, &a.MailServer,
                                     &a.MessTitle, &a.MessText})
            RefuseControlChars(*f, "action text");
    }
    for (const TTriggerData& tr : t.Triggers)
        RefuseControlChars(tr.UserName, "trigger's user name");
    for (int i = 0; i < 6; ++i) {
        const std::string& v = t.TimeProperties[static_cast<size_t>(i)];
        RefuseControlChars(v, "time setting");
        if (v.empty())
            continue;
        // The restart count is a plain number such as "3", while the other settings take a
        // duration such as "PT5M" or the word "Immediately". An empty setting means unset and was
        // skipped above.
        bool ok = i == ttpRestartCount ? IsWholeNumber(v) : (ParseIsoDuration(v).has_value() || v == "Immediately");
        if (!ok)
            throw std::runtime_error(std::string("The time setting ") + kTimeKeys[i] + " is not a duration: \"" + v + "\"");
    }
}

// Writes one key=value line per field, with no escaping. Validate must have passed first, or a
// line break inside a value would be read back as another setting. Order matters for actions: an
// Action line opens one and the detail lines after it belong to it.
std::string TTaskStore::Serialize(const TTaskData& t)
{
    std::string s = "# Sheetlane2 scheduled task: written by Sheetlane2, read by its task runner.\n";
    auto kv = [&s](const std::string& k, const std::string& v) { s += k + "=" + v + "\n"; };
    kv("Id", t.Id);
    kv("Name", t.Name);
    kv("Creator", t.Creator);
    kv("Comment", t.Comment);
    kv("Account", t.AccountName);
    kv("Flags", std::to_string(t.Flags));
    kv("VistaFlags", std::to_string(t.VistaFlags));
    kv("Priority", std::to_string(t.Priority));
    kv("IdleTime", std::to_string(t.IdleTime));
    kv("RunLevel", std::to_string(t.RunLevel));
    for (int i = 0; i < 6; ++i)
        kv(kTimeKeys[i], t.TimeProperties[static_cast<size_t>(i)]);
    kv("BinaryData", Hex(t.BinaryData));
    kv("Backend", t.Backend);
    kv("StartupViaCron", t.StartupViaCron ? "1" : "0");
    for (const TTriggerData& tr : t.Triggers) {
        const TTriggerDetails& d = tr.Details;
        // Eleven fields, in the order in which Parse reads them. The user name comes last because
        // it is the only free text and may itself contain semicolons.
        kv("Trigger", std::string(kTriggerTypeNames[tr.Type]) + ";" + DateKey(tr.BeginDate) + ";" + DateKey(tr.StartTime) +
                          ";" + std::to_string(d.DaysInterval) + ";" + std::to_string(d.WeeksInterval) + ";" +
                          std::to_string(d.DaysOfTheWeek) + ";" + std::to_string(d.Days) + ";" +
                          std::to_string(d.Months) + ";" + std::to_string(d.WhichWeek) + ";" +
                          std::to_string(tr.ConnectionType) + ";" + tr.UserName);
    }
    // The task runner reads the Exec.* lines only: program, folder, each argument on its
    // own line, and Exec.Run to run what it has gathered. No line is ever run as text.
    for (const TTaskAction& a : t.Actions) {
        kv("Action", kActionNames[a.Type]);
        if (a.Type == taExec) {
            kv("Exec.Program", a.ApplicationName);
            kv("Exec.Parameters", a.Parameters);
            kv("Exec.Dir", a.WorkingDirectory);
            // Parameters of -f "a b" give two lines, -f and a b, so the quoting is settled here
            // when the task is saved. Parse rebuilds the action from the unsplit Exec.Parameters
            // line.
            for (const std::string& arg : SplitParameters(a.Parameters))
                kv("Exec.Arg", arg);
            kv("Exec.Run", "1");
        } else if (a.Type == taEmail) {
            kv("Mail.From", a.MailSendFrom);
            kv("Mail.To", a.MailSendTo);
            kv("Mail.Subject", a.MailSubject);
            kv("Mail.Content", a.MailContent);
            kv("Mail.Server", a.MailServer);
        } else {
            kv("Message.Title", a.MessTitle);
            kv("Message.Text", a.MessText);
        }
    }
    return s;
}

// Reads what Serialize wrote. A false result can leave the task partly filled, so callers must not
// use it then.
bool TTaskStore::Parse(const std::string& text, TTaskData& t)
{
    t = TTaskData();
    // Actions come from the file alone, whatever a default task starts with.
    t.Actions.clear();
    size_t pos = 0;
    bool sawName = false;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        pos = eol == std::string::npos ? text.size() : eol + 1;
        if (line.empty() || line[0] == '#')
            continue;
        // Only the first equals sign separates, so values may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            return false;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        uint32_t n = 0;
        auto num = [&](uint32_t& out) { return ToUInt(v, out); };
        // Looked up again for each line, because adding an action can move the vector's storage
        // and leave an older pointer dangling.
        TTaskAction* a = t.Actions.empty() ? nullptr : &t.Actions.back();
        if (k == "Id") t.Id = v;
        else if (k == "Name") { t.Name = v; sawName = true; }
        else if (k == "Creator") t.Creator = v;
        else if (k == "Comment") t.Comment = v;
        else if (k == "Account") t.AccountName = v;
        else if (k == "Flags") { if (!num(t.Flags)) return false; }
        else if (k == "VistaFlags") { if (!num(t.VistaFlags)) return false; }
        else if (k == "Priority") { if (!num(n) || n > tpRealTime) return false; t.Priority = static_cast<int>(n); }
        else if (k == "IdleTime") { if (!num(t.IdleTime)) return false; }
        else if (k == "RunLevel") { if (!num(n) || n > 1) return false; t.RunLevel = static_cast<int>(n); }
        else if (k == "BinaryData") { if (!Unhex(v, t.BinaryData)) return false; }
        else if (k == "Backend") t.Backend = v;
        else if (k == "StartupViaCron") t.StartupViaCron = v == "1";
        else if (k == "Action") {
            TTaskAction na;
            if (v == "Exec") na.Type = taExec;
            else if (v == "Email") na.Type = taEmail;
            else if (v == "Message") na.Type = taMessage;
            else return false;
            t.Actions.push_back(na);
        } else if (k.rfind("Exec.", 0) == 0 || k.rfind("Mail.", 0) == 0 || k.rfind("Message.", 0) == 0) {
            // A detail line before the first Action line has nothing to belong to, so the file is
            // rejected.
            if (!a)
                return false;
            if (k == "Exec.Program") a->ApplicationName = v;
            else if (k == "Exec.Parameters") a->Parameters = v;
            else if (k == "Exec.Dir") a->WorkingDirectory = v;
            else if (k == "Mail.From") a->MailSendFrom = v;
            else if (k == "Mail.To") a->MailSendTo = v;
            else if (k == "Mail.Subject") a->MailSubject = v;
            else if (k == "Mail.Content") a->MailContent = v;
            else if (k == "Mail.Server") a->MailServer = v;
            else if (k == "Message.Title") a->MessTitle = v;
            else if (k == "Message.Text") a->MessText = v;
            // Exec.Arg and Exec.Run are derived from Exec.Parameters
        } else if (k == "Trigger") {
            std::vector<std::string> p = SplitSemicolons(v, 11);
            if (p.size() != 11)
                return false;
            TTriggerData tr;
            // The position in the name table is the enum value, so "Weekly" at index 2 becomes
            // ttWeekly.
            auto it = std::find(std::begin(kTriggerTypeNames), std::end(kTriggerTypeNames), p[0]);
            if (it == std::end(kTriggerTypeNames))
                return false;
            tr.Type = static_cast<TTriggerType>(it - std::begin(kTriggerTypeNames));
            uint32_t di, wi, ww, ct;
            // These limits are wider than what a trigger may fire with; ValidateTrigger applies
            // the real ones on saving. They keep the numbers small enough for the casts to int
            // below.
            if (!ParseDateKey(p[1], tr.BeginDate) || !ParseDateKey(p[2], tr.StartTime) || !ToUInt(p[3], di) ||
                !ToUInt(p[4], wi) || !ToUInt(p[5], tr.Details.DaysOfTheWeek) || !ToUInt(p[6], tr.Details.Days) ||
                !ToUInt(p[7], tr.Details.Months) || !ToUInt(p[8], ww) || !ToUInt(p[9], ct) || di > 1000 || wi > 1000 ||
                ww > 5 || ct > 1000)
                return false;
            tr.Details.DaysInterval = static_cast<int>(di);
            tr.Details.WeeksInterval = static_cast<int>(wi);
            tr.Details.WhichWeek = static_cast<int>(ww);
            tr.ConnectionType = static_cast<int>(ct);
            tr.UserName = p[10];
            t.Triggers.push_back(tr);
        } else {
            // A key that is neither handled above nor one of the six time settings is ignored and
            // does not fail the file.
            for (int i = 0; i < 6; ++i)
                if (k == kTimeKeys[i])
                    t.TimeProperties[static_cast<size_t>(i)] = v;
        }
    }
    // A file needs a Name line and a non-empty Id to count as a task.
    return sawName && !t.Id.empty();
}

std::vector<TTaskData> TTaskStore::List() const
{
    std::vector<TTaskData> out;
    // The error code keeps a missing or unreadable folder from throwing; the list is then empty.
    // An error while stepping ends the walk with what was found so far.
    std::error_code ec;
    for (fs::directory_iterator it(FFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() != ".task")
            continue;
        std::string text;
        TTaskData t;
        try {
            // The id inside must match the file name, so a task file copied under another name
            // does not show up as a second task with the same id. Damaged files are skipped here,
            // whereas Load throws for them.
            if (!TryReadWholeFile(p.string(), text) || !Parse(text, t) || t.Id != p.stem().string())
                continue;
        } catch (const std::exception&) {
            continue;
        }
        out.push_back(std::move(t));
    }
    // The id breaks ties between names equal but for case, so the order does not depend on how the
    // folder is read.
    std::sort(out.begin(), out.end(), [](const TTaskData& a, const TTaskData& b) {
        std::string la = Lower(a.Name), lb = Lower(b.Name);
        return la != lb ? la < lb : a.Id < b.Id;
    });
    return out;
}

// False means the file could not be read; a file that is read but does not parse, or carries
// another id, throws. Callers can so tell an absent task from a damaged one.
bool TTaskStore::Load(const std::string& id, TTaskData& t) const
{
    std::string text;
    if (!TryReadWholeFile(FileOf(id), text))
        return false;
    if (!Parse(text, t) || t.Id != id)
        throw std::runtime_error("The task file " + FileOf(id) + " is damaged");
    return true;
}

void TTaskStore::Save(const TTaskData& t) const
{
    // Checked before anything on disk is touched, so a refused task leaves an earlier file as it
    // was.
    Validate(t);
    std::error_code ec;
    fs::create_directories(FFolder, ec);
    if (ec)
        throw std::runtime_error("Cannot create the task folder " + FFolder + "\n" + ec.message());
    // The runner starts the programs it names: writable by its owner only.
    WriteFileAtomicWithMode(FileOf(t.Id), Serialize(t), 0644, true);
}

void TTaskStore::Remove(const std::string& id) const
{
    std::error_code ec;
    // A file that is already gone is not an error: remove reports that through its result and
    // leaves the error code clear.
    fs::remove(FileOf(id), ec);
    if (ec)
        throw std::runtime_error("Cannot delete the task file " + FileOf(id) + "\n" + ec.message());
    // The state file beside the task is removed as well, but a failure here is ignored since the
    // task itself is gone.
    fs::remove(FFolder + "/" + id + ".state", ec);
}

// ---- system services ----

TTaskSystem TTaskSystem::Real()
{
    // Each service is a replaceable callable, so the scheduler's account and time rules can run
    // with other answers than the machine's.
    TTaskSystem s;
    s.IsAdministrator = [] { return ::geteuid() == 0; };
    s.LoginName = [] {
        struct passwd pw;
        struct passwd* res = nullptr;
        char buf[4096];
        // A zero result with a null entry means the user is not in the database. The environment
        // variable is then tried, and an empty name is the last resort.
        if (::getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &res) == 0 && res)
            return std::string(res->pw_name);
        const char* u = std::getenv("USER");
        return std::string(u ? u : "");
    };
    s.HostName = [] {
        // The zeroed buffer and the byte held back guarantee a terminator even when gethostname
        // cuts a long name.
        char buf[HOST_NAME_MAX + 1] = {};
        if (::gethostname(buf, sizeof buf - 1) != 0)
            return std::string("localhost");
        return std::string(buf);
    };
    s.Now = [] { return NowLocal(); };
    return s;
}

// Runs a program with its arguments passed as they are, without a shell, and waits for it while
// collecting both output streams. When no program is started, ExitCode keeps its initial value; a
// failed start also puts the reason in Err.
TCommandResult RunCommand(const std::vector<std::string>& argv)
{
    TCommandResult r;
    if (argv.empty())
        return r;
    // Close-on-exec keeps the child from inheriting the original pipe ends. The copies made by
    // dup2 below do not carry the flag, so the child keeps just its three standard streams.
    int out[2], err[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return r;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return r;
    }
    if (::pipe2(in, O_CLOEXEC) != 0) {
        for (int fd : {out[0], out[1], err[0], err[1]})
            ::close(fd);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH for a name without a slash. The error comes back as the result, not through
    // errno.
    int rc = ::posix_spawnp(&pid, argv[0].c_str(), &fa, nullptr, args.data(), environ);
    // After this the parent gives up its copies of the child's pipe ends. While it held a write
    // end itself, the reads below would never see the end of the output.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        r.Err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return r;
    }
    ::close(in[1]); // nothing to read: the child sees end of input at once
    // Both pipes are watched together: reading one to its end first could hang for ever once the
    // child had filled the other and was blocked writing to it.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* dest[2] = {&r.Out, &r.Err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A finished pipe has fd -1, which poll skips. Hang-up counts as readable because data
            // may remain before the end is seen.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            // Zero is the end of the stream; a read error is treated the same way, so the loop
            // still finishes.
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                dest[i]->append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    int status = 0;
    // Waits even after a poll failure, so the child does not stay behind as a zombie, and starts
    // again when a signal interrupts.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Follows the shell convention for a child killed by a signal: signal 9 gives 137.
    r.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return r;
}

// ---- triggers ----

TDateTime TTrigger::GetStartVistaDateTime() const
{
    // Takes the day from BeginDate and the time of day from StartTime; the other half of each
    // value is ignored.
    return DateTimeFromDayNumber(DayNumberOf(FData.BeginDate), SecondsOfDay(FData.StartTime));
}

void TTrigger::GetWeeklyTrigger(int& weeksInterval, uint32_t& daysOfTheWeek) const
{
    weeksInterval = FData.Details.WeeksInterval;
    daysOfTheWeek = FData.Details.DaysOfTheWeek;
}

void TTrigger::GetMonthlyTrigger(uint32_t& days, uint32_t& months) const
{
    days = FData.Details.Days;
    months = FData.Details.Months;
}

void TTrigger::GetMonthlyDOWTrigger(int& whichWeek, uint32_t& daysOfTheWeek, uint32_t& months) const
{
    whichWeek = FData.Details.WhichWeek;
    daysOfTheWeek = FData.Details.DaysOfTheWeek;
    months = FData.Details.Months;
}

TTrigger& TTriggers::Add(TTriggerType type)
{
    // Triggers are held by pointer so that references returned earlier stay valid when the list
    // grows.
    FItems.push_back(std::make_unique<TTrigger>(type));
    return *FItems.back();
}

TTrigger& TTriggers::Items(int index)
{
    if (index < 0 || index >= Count())
        throw std::runtime_error("Trigger index " + std::to_string(index) + " out of range");
    return *FItems[static_cast<size_t>(index)];
}

const TTrigger& TTriggers::Items(int index) const { return const_cast<TTriggers*>(this)->Items(index); }

void TTriggers::UpdateTriggers() const
{
    // Changes nothing: it throws for the first trigger that cannot fire.
    for (const auto& t : FItems)
        ValidateTrigger(t->Data());
}

void TTriggers::GetTriggerStrings(std::vector<std::string>& lines) const
{
    lines.clear();
    for (const auto& t : FItems)
        lines.push_back(t->TriggerString());
}

std::vector<TTriggerData> TTriggers::Data() const
{
    std::vector<TTriggerData> out;
    for (const auto& t : FItems)
        out.push_back(t->Data());
    return out;
}

void TTriggers::Assign(const std::vector<TTriggerData>& triggers)
{
    // Destroys the old triggers, so references obtained from Add or Items are dead after this.
    FItems.clear();
    for (const TTriggerData& d : triggers) {
        TTrigger& t = Add(d.Type);
        t.Data() = d;
    }
}

// ---- task item ----

TTaskItem::TTaskItem(TTaskScheduler& scheduler, TTaskData data, bool isNew)
    : FScheduler(scheduler), FData(std::move(data)), FNew(isNew)
{
    FSaved = FData;
    FTriggers.Assign(FData.Triggers);
    // The current action is counted from 1, and 0 means there is none.
    FCurrentAction = FData.Actions.empty() ? 0 : 1;
}

void TTaskItem::Activate()
{
    // A saved item is read again so that editing starts from what is on disk now. If the file
    // cannot be read the copy in memory is kept; a damaged file throws and the item stays as it
    // was.
    if (!FNew) {
        TTaskData stored;
        if (FScheduler.FStore.Load(FData.Id, stored))
            FData = stored;
    }
    FSaved = FData;
    FTriggers.Assign(FData.Triggers);
    FCurrentAction = FData.Actions.empty() ? 0 : 1;
    FActive = true;
}

void TTaskItem::CheckSave() const
{
    // CheckItem rounds start times in what it is given, so a copy is passed and the item being
    // edited stays unchanged.
    TTaskData data = Data();
    FScheduler.CheckItem(data, FNew);
}

void TTaskItem::Deactivate(bool save)
{
    // Dropping the edit restores the copy taken by Activate or by the last save, triggers
    // included.
    if (!save) {
        FData = FSaved;
        FTriggers.Assign(FData.Triggers);
        FCurrentAction = FData.Actions.empty() ? 0 : 1;
        FActive = false;
        return;
    }
    // The item takes over the new state only after SaveItem returns. If that throws, the item
    // stays active with its edits, and a new item still counts as new.
    TTaskData data = Data();
    FScheduler.SaveItem(data, FNew);
    FData = data;
    FSaved = data;
    FNew = false;
    FActive = false;
}

TTaskData TTaskItem::Data() const
{
    // While editing, FTriggers holds the live triggers and the list inside FData may be out of
    // date, so it is replaced in the copy.
    TTaskData d = FData;
    d.Triggers = FTriggers.Data();
    return d;
}

const TTaskAction& TTaskItem::Action() const
{
    // Gives readers an empty action to look at when none is current, so they need no null test.
    static const TTaskAction none;
    if (FCurrentAction < 1 || FCurrentAction > ActionCount())
        return none;
    return FData.Actions[static_cast<size_t>(FCurrentAction - 1)];
}

TTaskAction& TTaskItem::EditAction()
{
    // Unlike Action, this creates a program action when the task has none, so that there is always
    // something to edit.
    if (FData.Actions.empty())
        InsertAction(taExec);
    if (FCurrentAction < 1 || FCurrentAction > ActionCount())
        FCurrentAction = 1;
    return FData.Actions[static_cast<size_t>(FCurrentAction - 1)];
}

void TTaskItem::SetCurrentAction(int index)
{
    if (index < 0 || index > ActionCount())
        throw std::runtime_error("Action " + std::to_string(index) + " does not exist");
    FCurrentAction = index;
}

void TTaskItem::InsertAction(TTaskActionType type)
{
    TTaskAction a;
    a.Type = type;
    // Inserts before the current action and makes the new one current. With action 2 of 3 current,
    // the index is 1 and the new action becomes number 2. With none current it goes to the front.
    size_t at = FCurrentAction >= 1 ? static_cast<size_t>(FCurrentAction - 1) : 0;
    if (at > FData.Actions.size())
        at = FData.Actions.size();
    FData.Actions.insert(FData.Actions.begin() + static_cast<long>(at), a);
    FCurrentAction = static_cast<int>(at) + 1;
}

void TTaskItem::GetTasksLists(std::vector<std::string>& details, std::vector<std::string>& kinds) const
{
    // The two lists run in parallel: entry i of each describes action i.
    details.clear();
    kinds.clear();
    for (const TTaskAction& a : FData.Actions) {
        switch (a.Type) {
        case taExec:
            kinds.push_back("Start a programm");
            details.push_back(a.Parameters.empty() ? a.ApplicationName : a.ApplicationName + " " + a.Parameters);
            break;
        case taEmail:
            kinds.push_back("Send E-mail");
            details.push_back("To: " + a.MailSendTo);
            break;
        case taMessage:
            kinds.push_back("Display message");
            details.push_back(a.MessTitle);
            break;
        }
    }
}

void TTaskItem::SetAccountInformation(const std::string& name, const std::string& password)
{
    (void)password; // never kept: see the header
    FData.AccountName = name;
}

void TTaskItem::GetTimeProperties(std::vector<std::string>& values) const
{
    values.assign(FData.TimeProperties.begin(), FData.TimeProperties.end());
}

void TTaskItem::SetTimeProperties(const std::vector<std::string>& values)
{
    // Sets all six settings: missing values are cleared and extra ones ignored.
    for (size_t i = 0; i < 6; ++i)
        FData.TimeProperties[i] = i < values.size() ? values[i] : std::string();
}

std::string TTaskItem::TriggerString() const
{
    if (FTriggers.Count() == 0)
        return "Not scheduled";
    std::string s;
    for (int i = 0; i < FTriggers.Count(); ++i)
        s += (i ? "; " : "") + FTriggers.Items(i).TriggerString();
    return s;
}

TDateTime TTaskItem::NextRunTime() const
{
    // The flag constant is a bit number, hence the shift. A disabled task has no next run, shown
    // as 0.
    if (!(FData.VistaFlags & (1u << tvfEnabled)))
        return 0;
    return NextRunOf(FTriggers.Data(), FScheduler.FSystem.Now());
}

TTaskStatus TTaskItem::Status() const
{
    // The order decides: a task still running is shown as running even if it has since been
    // disabled. A new item is ready although no backend knows it.
    if (FRuntime.Running)
        return ts2Running;
    if (!(FData.VistaFlags & (1u << tvfEnabled)))
        return ts2Disabled;
    if (!FRuntime.Known && !FNew)
        return ts2Unknown;
    return ts2Ready;
}

void TTaskItem::Run()
{
    if (FNew)
        throw std::runtime_error("The task \"" + FData.Name + "\" has not been saved yet");
    // Runs the task as stored, not as edited here, so unsaved changes have no effect and the
    // stored flag decides whether a run on demand is allowed.
    TTaskData stored;
    if (!FScheduler.FStore.Load(FData.Id, stored))
        throw std::runtime_error("The task \"" + FData.Name + "\" no longer exists");
    if (!(stored.VistaFlags & (1u << tvfAllowDemandStart)))
        throw std::runtime_error("The task \"" + FData.Name + "\" may not be run on demand");
    FScheduler.FBackend->Run(stored);
}

// ---- scheduler ----

namespace {

// A task whose delete-after time has passed since its last run, with no run to come.
bool ExpiredTask(const TTaskData& t, const TTaskRuntime& rt, TDateTime now)
{
    const std::string& text = t.TimeProperties[ttpDeleteAfter];
    // A task that has never run does not expire, nor does one without triggers, which is only run
    // by hand.
    if (text.empty() || rt.Running || !(rt.LastRun > 1) || t.Triggers.empty())
        return false;
    std::optional<int64_t> secs = text == "Immediately" ? std::optional<int64_t>(0) : ParseIsoDuration(text);
    if (!secs)
        return false;
    for (const TTriggerData& tr : t.Triggers)
        if (!IsCalendarTrigger(tr.Type))
            return false; // start-up and logon triggers come again
    // As long as a run is still to come the task stays, however long ago the last one was.
    if (NextRunOf(t.Triggers, now) != 0)
        return false;
    // Times count in days, so seconds are divided by 86400: "P1DT12H" is 129600 seconds or 1.5
    // days, and a last run at 46000.25 expires at 46001.75.
    return now >= rt.LastRun + static_cast<double>(*secs) / 86400.0;
}

} // namespace

TTaskScheduler::TTaskScheduler(std::unique_ptr<TTaskBackend> backend, const std::string& storeFolder, TTaskSystem system)
    : FStore(storeFolder), FBackend(std::move(backend)), FSystem(std::move(system))
{
    if (!FBackend)
        FBackend = DefaultBackend(FStore.Folder());
}

TTaskScheduler::~TTaskScheduler() = default;

std::unique_ptr<TTaskBackend> TTaskScheduler::DefaultBackend(const std::string& storeFolder)
{
    if (SystemdUserManagerAnswers())
        return std::make_unique<TSystemdTaskBackend>(storeFolder);
    if (TCronTaskBackend::Available())
        return std::make_unique<TCronTaskBackend>(storeFolder);
    return std::make_unique<TNoTaskBackend>();
}

void TTaskScheduler::Refresh()
{
    // Every item pointer or reference handed out before is invalid from here on, unsaved edits
    // included.
    FItems.clear();
    std::vector<TTaskData> tasks = FStore.List();
    // Answers are matched to tasks by position. An empty store asks nothing of the backend, and a
    // short answer leaves the remaining items without runtime data.
    std::vector<TTaskRuntime> runtime = tasks.empty() ? std::vector<TTaskRuntime>() : FBackend->Query(tasks);
    const TDateTime now = FSystem.Now();
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (i < runtime.size() && ExpiredTask(tasks[i], runtime[i], now)) {
            // "If the task is not scheduled to run again, delete after": its time has come.
            try {
                // The backend goes first: if it throws, the file is still there, so the task stays
                // listed.
                FBackend->Remove(tasks[i], FSystem);
                FStore.Remove(tasks[i].Id);
                continue;
            } catch (const std::exception&) {
                // kept and listed; the next refresh tries again
            }
        }
        auto item = std::make_unique<TTaskItem>(*this, std::move(tasks[i]), false);
        if (i < runtime.size())
            item->SetRuntime(runtime[i]);
        FItems.push_back(std::move(item));
    }
}

TTaskItem& TTaskScheduler::Items(int index)
{
    if (index < 0 || index >= Count())
        throw std::runtime_error("Task index " + std::to_string(index) + " out of range");
    return *FItems[static_cast<size_t>(index)];
}

TTaskItem* TTaskScheduler::ActivateTask(const std::string& name)
{
    std::string key = Lower(name);
    // A listed item is preferred, so that the caller gets the same object again; activating it
    // discards its unsaved edits if it has been saved before. The store is searched next for tasks
    // added since the last refresh, and null means no such task.
    for (auto& item : FItems)
        if (Lower(item->Name()) == key) {
            item->Activate();
            return item.get();
        }
    for (TTaskData& t : FStore.List())
        if (Lower(t.Name) == key) {
            FItems.push_back(std::make_unique<TTaskItem>(*this, std::move(t), false));
            FItems.back()->Activate();
            return FItems.back().get();
        }
    return nullptr;
}

TTaskItem* TTaskScheduler::CreateNewItem(const std::string& name)
{
    RefuseControlChars(name, "task name");
    if (name.find_first_not_of(" \t") == std::string::npos)
        throw std::runtime_error("A task needs a name");
    std::string key = Lower(name);
    TTaskData t;
    t.Name = name;
    // Only names are compared here, without regard to ASCII case. The existing file is not
    // touched, even when replacing.
    for (const TTaskData& s : FStore.List())
        if (Lower(s.Name) == key) {
            if (Duplicates == tdError)
                throw std::runtime_error("A task named \"" + name + "\" already exists");
            t.Id = s.Id; // tdReplace: the new task takes the old one's place
        }
    // A replaced task keeps its id, so saving overwrites the old file; otherwise a fresh id is
    // made.
    if (t.Id.empty())
        t.Id = FStore.MakeId(name);
    t.Creator = FSystem.LoginName();
    t.AccountName = t.Creator;
    t.Actions.push_back(TTaskAction());
    // Marked new, so Activate does not look for a file, and nothing reaches the store or the
    // backend before Deactivate(true).
    FItems.push_back(std::make_unique<TTaskItem>(*this, std::move(t), true));
    FItems.back()->Activate();
    return FItems.back().get();
}

void TTaskScheduler::DeleteTask(const std::string& name)
{
    std::string key = Lower(name);
    for (const TTaskData& t : FStore.List())
        if (Lower(t.Name) == key) {
            // The backend entry goes before the file. If removing it throws, the task stays in the
            // store and can be deleted again.
            FBackend->Remove(t, FSystem);
            FStore.Remove(t.Id);
            // Drops the item from the list as well, which ends the life of any pointer to it that
            // a caller still holds.
            FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                                        [&](const std::unique_ptr<TTaskItem>& i) { return i->Id() == t.Id; }),
                         FItems.end());
            return;
        }
    throw std::runtime_error("There is no task named \"" + name + "\"");
}

void TTaskScheduler::CheckAccount(const TTaskData& t) const
{
    // Without root a task may run only as the logged-on user and at the normal level. An empty
    // account counts as SYSTEM, which is recognised in any case, while other account names must
    // match the login name exactly.
    bool admin = FSystem.IsAdministrator();
    std::string account = Lower(t.AccountName);
    if ((account.empty() || account == "system") && !admin)
        throw std::runtime_error("Only root can run a task under the SYSTEM account");
    if (!account.empty() && account != "system" && t.AccountName != FSystem.LoginName() && !admin)
        throw std::runtime_error("A task runs as the logged-on user (" + FSystem.LoginName() +
                                 "); running it as " + t.AccountName + " needs root");
    if (t.RunLevel == 1 && !admin)
        throw std::runtime_error("\"Run with highest privileges\" needs root");
}

void TTaskScheduler::CheckItem(TTaskData& data, bool isNew)
{
    // Rounded first, so that the times checked here are the ones later saved and installed. The
    // caller's data is changed.
    for (TTriggerData& t : data.Triggers)
        t.StartTime = WholeMinute(t.StartTime);
    TTaskStore::Validate(data);
    for (const TTriggerData& t : data.Triggers)
        ValidateTrigger(t);
    CheckAccount(data);
    std::string key = Lower(data.Name);
    // Catches a rename to a name in use by another task; the task's own file has the same id and
    // does not count.
    for (const TTaskData& s : FStore.List())
        if (Lower(s.Name) == key && s.Id != data.Id)
            throw std::runtime_error("A task named \"" + data.Name + "\" already exists");
    TTaskData old;
    // A new task's id was free when the item was created, but a file may have appeared since, for
    // example from a second unsaved item with the same name.
    if (isNew && Duplicates == tdError && FStore.Load(data.Id, old))
        throw std::runtime_error("A task named \"" + data.Name + "\" already exists");
    // The backend is asked last, once the general rules hold.
    FBackend->Check(data, FSystem);
}

void TTaskScheduler::SaveItem(TTaskData& data, bool isNew)
{
    CheckItem(data, isNew);
    TTaskData old;
    // Read before Save overwrites it, because this copy is what the rollback restores. A damaged
    // old file throws here, before anything is changed.
    bool hadOld = FStore.Load(data.Id, old);
    FStore.Save(data);
    try {
        FBackend->Install(data, FSystem);
    } catch (...) {
        // Put back what was there, so that the store and the system agree.
        try {
            // An existing task gets its old file and installation back; a new one is removed from
            // both places.
            if (hadOld) {
                FStore.Save(old);
                FBackend->Install(old, FSystem);
            } else {
                FStore.Remove(data.Id);
                FBackend->Remove(data, FSystem);
            }
        } catch (...) {
        }
        // The caller sees the original install error, even when the rollback failed too.
        throw;
    }
}
