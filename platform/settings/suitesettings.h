// The settings of the suite's programs: organisation "Quendrix", one file
// per program in the user's configuration folder (on Linux
// ~/.config/Quendrix/<program>.conf), which a person may edit by hand.
//
// Its texts are read and written as UTF-8, the encoding editors write: what
// a person types into the file is what the program uses (Qt's own default,
// Latin-1, would read "été" written in UTF-8 as "Ã©tÃ©"). The escapes the
// programs wrote before (\xe9, \x20ac, \xd83d\xdcf7) still read as the
// characters they stand for, and are written back as UTF-8. Keys keep Qt's
// escapes (%E9) whatever the encoding; the suite's keys are all ASCII.
// Values Qt writes as binary (@ByteArray, @Variant) are unchanged.
//
// Qt shares what it parsed of a file between every instance of the process
// that opens it: an instance reading it another way would change what the
// others read. Every instance is built here.
#ifndef QUENDRIX_SUITESETTINGS_H
#define QUENDRIX_SUITESETTINGS_H

#include <QSettings>

class SuiteSettings : public QSettings
{
public:
    enum Program {
        Ferroscope,    // the workbench
        OrvigilServer, // the watcher server
    };

    explicit SuiteSettings(Program program);
};

#endif
