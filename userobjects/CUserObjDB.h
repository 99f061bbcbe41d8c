#pragma once
// Opens the user-objects database ("userobjects.sqlite" in the user data folder) once
// per process, only when the file exists, with foreign keys enforced.

#include <QObject>
#include <QString>

// The user data folder, with backslashes and a closing backslash:
// ProgramData "C:\ProgramData" -> "C:\ProgramData\Pluvenor\zelnar\".
QString getUserDataFolder();

class CUserObjDB : public QObject
{
    Q_OBJECT
public:
    // The parent is not passed on: the object never has one.
    explicit CUserObjDB(QObject* parent = nullptr);
    ~CUserObjDB() override;

    // First call of the process: true when the database ended up open. Later calls: true.
    bool openDatabase();

    static bool s_connectionAdded;
};
