#pragma once

#include "mainformcontract.h"

// The contract is written in parts, one file per area of the form; these add
// the analysis and options pages to the lists of mainformcontract.cpp.
namespace MainFormContract {

// Adds objects of one class that share one container.
void add(QVector<Object> &out, const QString &className, const QString &container, const QStringList &names);

// A caption label and the value label named like it without "Label".
QStringList pairs(const QString &prefix, const QStringList &keys);

void analysisAndOptionsObjects(QVector<Object> &out);
void analysisAndOptionsLayouts(QVector<LayoutBox> &out);
void analysisAndOptionsStacks(QVector<Stack> &out);
void analysisAndOptionsTexts(QVector<Text> &out);

} // namespace MainFormContract
