#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class MainDTModel;

// The example projects delivered with the workbench: two stations exchanging
// variables and a message, two stations transferring a file, and a scan table
// of several microcycles, each at the speed its name gives.
struct ExampleProject {
    enum Kind { TwoStations, FileTransfer, Microcycle };
    QString fileName;  // "2sta_worldfip_1M.tovren" ...
    QString speed;     // the design's network speed text
    Kind kind;
};

// The nine examples in the order the workbench lists them.
const QList<ExampleProject>& exampleProjects();

// Builds the example into an empty design the way a user would, by drops
// and edits that the design's rules check. The edits the design refused, one
// line each; empty when the design was built as meant.
QStringList buildExampleDesign(MainDTModel& model, const ExampleProject& example);
