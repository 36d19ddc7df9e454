// Fuzz target: the project file reader. A file it accepts is saved and read
// again, and must give the same design; a file it refuses leaves the design
// empty as it was. The two designs are made once and emptied before each
// input, as the window empties its one design before it opens a project:
// building a design's tables for every input would leave little time for
// the reader. Its files live in memory where the machine has a tmpfs: the
// saved project's synchronised write would otherwise cost more than the
// reader, and the input file stays open, rewritten in place.
#include <cstdint>
#include <cstdlib>

#include <QCoreApplication>
#include <QFile>
#include <QUndoStack>

#include "designfixture.h"
#include "fuzzscratchfolder.h"
#include "tovrenfile.h"

namespace {

struct Session
{
    int argc = 1;
    char name[16] = "fuzz_tovrenfile";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    FuzzScratchFolder dir{QStringLiteral("fuzz_tovrenfile")};
    QFile input{dir.filePath(QStringLiteral("input.tovren"))};
    FakeHost host;
    MainDTModel first{nullptr, &host};
    MainDTModel second{nullptr, &host};
    QString path(const char* file) const { return dir.filePath(QLatin1String(file)); }
};

void empty(MainDTModel& model)
{
    model.clear();
    model.undoStack()->clear();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Session* session = new Session;
    const QString input = session->input.fileName();
    const QString saved = session->path("saved.tovren");
    QFile& file = session->input;
    if (!file.isOpen() && !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        std::abort(); // the harness's own folder
    if (!file.resize(0) || !file.seek(0) || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort();
    MainDTModel& first = session->first;
    empty(first);
    TovrenFile reader(&first);
    if (!reader.load(input)) {
        if (first.rowCount() != 0 || reader.errorString().isEmpty())
            std::abort();
        return 0;
    }
    const QStringList loaded = dumpDesign(first);
    TovrenFile writer(&first);
    if (!writer.save(saved)) {
        // Only an empty design is not saved.
        if (first.rowCount() != 0)
            std::abort();
        return 0;
    }
    MainDTModel& second = session->second;
    empty(second);
    TovrenFile again(&second);
    if (!again.load(saved) || dumpDesign(second) != loaded)
        std::abort();
    return 0;
}
