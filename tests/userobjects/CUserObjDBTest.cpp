// The user data folder and the user-objects database. The connection is registered
// once per process, so every database scenario runs in a freshly started copy of this
// program (a death test in "threadsafe" style re-executes the binary) and reports what
// it found through its exit code and standard error.

#include "CUserObjDB.h"
#include "CUserObjs.h"
#include "QtMessageCapture.h"
#include "TestEnvironment.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <unistd.h>

using testenv::EmulatedDrives;
using testenv::ScopedEnv;

namespace {

// What a scenario found wrong, one line per finding.
class Findings
{
public:
    void check(bool ok, const std::string& what)
    {
        if (!ok)
            m_text += "  " + what + "\n";
    }
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

// Ends the child once the scenario has cleaned up after itself: exit code 0 when it
// found nothing wrong, else 1 with the findings on standard error.
[[noreturn]] void exitWith(const std::string& findings)
{
    std::fputs(findings.c_str(), stderr);
    std::fflush(stderr);
    std::exit(findings.empty() ? 0 : 1);
}

// Makes a real SQLite database with a foreign key through the sqlite3 shell (part of
// the test dependencies), so that no connection of this process has touched it.
void createDatabase(Findings& f, const std::string& path)
{
    const std::string sqlite3 = "/usr/bin/sqlite3";
    f.check(access(sqlite3.c_str(), X_OK) == 0, "no " + sqlite3 + ": install Debian's sqlite3");
    const testenv::ProcessResult result = testenv::runProcess(
        sqlite3, {path, "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                        "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent(id));"});
    f.check(result.exitCode == 0 && testenv::fileExists(path), "sqlite3 could not create " + path + ": " + result.err);
}

// Foreign keys read as on, and SQLite refuses a row whose parent does not exist.
bool foreignKeysOn(QSqlDatabase db)
{
    QSqlQuery pragma(db);
    const bool on = pragma.exec("PRAGMA foreign_keys;") && pragma.next() && pragma.value(0).toLongLong() == 1;
    QSqlQuery orphan(db);
    return on && !orphan.exec("INSERT INTO child (id, parent) VALUES (1, 99);");
}

// The one connection of the process is "tuvap", open or not as expected, on `path`.
void checkConnection(Findings& f, bool open, const std::string& path)
{
    f.check(QSqlDatabase::connectionNames() == QStringList{"tuvap"},
            "connections: " + QSqlDatabase::connectionNames().join(",").toStdString());
    QSqlDatabase db = QSqlDatabase::database("tuvap", false);
    f.check(db.isValid() && db.driverName() == "QSQLITE", "no QSQLITE connection \"tuvap\"");
    f.check(db.isOpen() == open, open ? "connection is not open" : "connection is open");
    f.check(db.databaseName().toStdString() == path, "database name " + db.databaseName().toStdString());
    if (open)
        f.check(foreignKeysOn(db), "foreign keys are not on (PRAGMA foreign_keys, or an orphan row was taken)");
}

void useThreadsafeDeathTests()
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

// The database file in drives whose ProgramData folder is C:\ProgramData (unset).
std::string databasePath(const EmulatedDrives& drives)
{
    return drives.userDataFolder() + "/userobjects.sqlite";
}

std::string presentDatabaseOpensOnce(const std::optional<std::string>& programData, const std::string& driveFolder)
{
    Findings f;
    EmulatedDrives drives(false);
    drives.useInThisProcess();
    ScopedEnv env("ProgramData", programData);
    const std::string folder = drives.root() + "/" + driveFolder + "/Pluvenor/zelnar";
    const std::string path = folder + "/userobjects.sqlite";
    testenv::makeDirs(folder);
    createDatabase(f, path);
    QtMessageCapture capture;

    CUserObjDB db(nullptr);
    f.check(db.openDatabase(), "first call gave false");
    f.check(CUserObjDB::s_connectionAdded, "s_connectionAdded not set");
    checkConnection(f, true, path);
    f.check(db.openDatabase(), "second call gave false");
    f.check(capture.messages().empty(), "Qt messages were written");
    return f.text();
}

std::string absentDatabaseIsNeverTriedAgain()
{
    Findings f;
    EmulatedDrives drives(false);
    drives.useInThisProcess();
    QtMessageCapture capture;

    CUserObjDB db(nullptr);
    f.check(!db.openDatabase(), "first call without a database gave true");
    f.check(CUserObjDB::s_connectionAdded, "s_connectionAdded not set");
    checkConnection(f, false, "");
    f.check(!testenv::fileExists(drives.drive("c")), "the call created folders");

    testenv::makeDirs(drives.userDataFolder());
    createDatabase(f, databasePath(drives));
    f.check(db.openDatabase(), "second call gave false");
    CUserObjDB other(nullptr);
    f.check(other.openDatabase(), "call on another object gave false");
    {
        CUserObjs list(nullptr);
    }
    checkConnection(f, false, "");
    f.check(capture.messages().empty(), "Qt messages were written");
    return f.text();
}

std::string absentDatabaseIsNotCreated()
{
    Findings f;
    EmulatedDrives drives(false);
    drives.useInThisProcess();
    testenv::makeDirs(drives.userDataFolder());

    CUserObjDB db(nullptr);
    f.check(!db.openDatabase(), "first call without a database gave true");
    f.check(!testenv::fileExists(databasePath(drives)), "the database file was created");
    checkConnection(f, false, "");
    return f.text();
}

std::string unopenableDatabaseStaysClosed()
{
    Findings f;
    EmulatedDrives drives(false);
    drives.useInThisProcess();
    // A folder stands where the file should be: it exists but does not open.
    testenv::makeDirs(databasePath(drives));

    CUserObjDB db(nullptr);
    f.check(!db.openDatabase(), "first call gave true");
    const QSqlDatabase connection = QSqlDatabase::database("tuvap", false);
    f.check(QSqlDatabase::connectionNames() == QStringList{"tuvap"}, "not exactly one connection");
    f.check(connection.isValid() && !connection.isOpen(), "connection missing or open");
    f.check(db.openDatabase(), "second call gave false");
    return f.text();
}

std::string manyListsShareOneConnection()
{
    Findings f;
    EmulatedDrives drives(false);
    drives.useInThisProcess();
    testenv::makeDirs(drives.userDataFolder());
    createDatabase(f, databasePath(drives));
    QtMessageCapture capture;

    for (int i = 0; i < 3; ++i) {
        CUserObjs list(nullptr);
        checkConnection(f, true, databasePath(drives));
    }
    {
        CUserObjs first(nullptr);
        CUserObjs second(nullptr);
    }
    // Destroying the lists neither closes nor removes the connection.
    checkConnection(f, true, databasePath(drives));
    f.check(capture.messages().empty(), "Qt messages were written");
    return f.text();
}

} // namespace

TEST(CUserObjDBTest, userDataFolderLiesBelowProgramDataWithBackslashes)
{
    struct Case
    {
        std::optional<std::string> programData;
        const char* folder;
    };
    const Case cases[] = {
        {std::string("C:\\ProgramData"), "C:\\ProgramData\\Pluvenor\\zelnar\\"},
        {std::string("D:\\Data\\"), "D:\\Data\\\\Pluvenor\\zelnar\\"},
        {std::string(""), "\\Pluvenor\\zelnar\\"},
        // Unset on this host, the variable reads as the Windows standard value.
        {std::nullopt, "C:\\ProgramData\\Pluvenor\\zelnar\\"},
        {std::string("E:\\Daten \xc3\xa4 %2"), "E:\\Daten \xc3\xa4 %2\\Pluvenor\\zelnar\\"},
    };
    for (const Case& c : cases) {
        ScopedEnv env("ProgramData", c.programData);
        EXPECT_EQ(getUserDataFolder().toStdString(), c.folder) << c.programData.value_or("(unset)");
    }
}

namespace {

// One database scenario; it returns its findings, empty when it found nothing wrong.
struct Scenario
{
    const char* name;
    std::string (*run)();
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.name;
}

class CUserObjDBScenarioTest : public ::testing::TestWithParam<Scenario>
{
};

} // namespace

TEST_P(CUserObjDBScenarioTest, scenarioInAFreshProcessFindsNothingWrong)
{
    useThreadsafeDeathTests();
    EXPECT_EXIT(exitWith(GetParam().run()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Database, CUserObjDBScenarioTest,
    ::testing::Values(
        Scenario{"presentDatabaseIsOpenedOnTheOneConnectionWithForeignKeysOn",
                 [] { return presentDatabaseOpensOnce(std::nullopt, "c/ProgramData"); }},
        Scenario{"databaseIsLookedForBelowTheProgramDataFolder",
                 [] { return presentDatabaseOpensOnce(std::string("D:\\Data"), "d/Data"); }},
        Scenario{"absentDatabaseIsRegisteredClosedAndNeverTriedAgain", &absentDatabaseIsNeverTriedAgain},
        Scenario{"absentDatabaseInAnExistingFolderIsNotCreated", &absentDatabaseIsNotCreated},
        Scenario{"databaseThatCannotBeOpenedGivesFalseAndStaysClosed", &unopenableDatabaseStaysClosed},
        Scenario{"manyListsShareTheOneOpenConnection", &manyListsShareOneConnection}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });
