// Help, contact and about: the local guide in the desktop's browser, the
// maker's site, and the contact and about pages of the options page.
#include "FS.h"

#include "ui_FS.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

namespace {

// The capture guide's section for each info button of the capture
// parameters page.
struct InfoSection {
    const char* button;
    const char* anchor;
};

const InfoSection kInfoSections[] = {
    {"infoOvLocationButton", "ov-location"},
    {"infoOscilloPlugButton", "ov-oscillo"},
    {"infoFramesColorButton", "raw-frames-color"},
    {"infoPaddingButton", "padding"},
    {"infoMemoryAnalysisButton", "memory-usage-limit"},
    {"infoBackupButton", "backup"},
    {"infoDepthAnalysisButton", "vtrc-depth"},
    {"infoPrawToVtrcButton", "file-conv"},
    {"infoMacroDetectButton", "macrocycle"},
};

} // namespace

QString FS::makerWebAddress()
{
    return QStringLiteral("https://www.quendrix.example");
}

QStringList FS::infoButtonNames()
{
    QStringList names;
    for (const InfoSection& section : kInfoSections)
        names << QLatin1String(section.button);
    return names;
}

// The parent of the program's directory: the guide is installed beside it.
QString FS::helpBase() const
{
    const QString program =
        seams.programDirectory.isEmpty() ? QCoreApplication::applicationDirPath() : seams.programDirectory;
    QStringList parts = QDir::fromNativeSeparators(program).split(QLatin1Char('/'));
    parts.removeLast();
    return parts.join(QLatin1Char('/'));
}

// The page goes to the browser as a file URL built from the path, so that a
// "#", "%" or "?" in a folder name stays part of the path; the section is
// the URL's fragment.
void FS::openHelpPage(const QString& path, const QString& anchor)
{
    if (!QFileInfo::exists(path)) {
        updateStatusBar(1, tr("The help page %1 cannot be found.").arg(path.toHtmlEscaped()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    if (!QDesktopServices::openUrl(url))
        updateStatusBar(1, tr("The help page %1 could not be opened in the browser.").arg(path.toHtmlEscaped()));
}

void FS::onActionHelp()
{
    openHelpPage(helpBase() + QStringLiteral("/docs/html/ferroscope/ferroscope.html"), QString());
}

// A sender not in the table opens the help folder itself.
void FS::onInfoAnalysisButtonClicked()
{
    const QString name = sender() ? sender()->objectName() : QString();
    const QString folder = helpBase() + QStringLiteral("/docs/html/");
    for (const InfoSection& section : kInfoSections) {
        if (name == QLatin1String(section.button)) {
            openHelpPage(folder + QStringLiteral("ferroscope/orvigil.html"), QLatin1String(section.anchor));
            return;
        }
    }
    openHelpPage(folder, QString());
}

void FS::onInfoQdxButtonClicked()
{
    QDesktopServices::openUrl(QUrl(makerWebAddress(), QUrl::TolerantMode));
}

// Shown through the option button's own toggle, which also empties the
// feedback form, even when the page shows already.
void FS::onActionContactUs()
{
    optionsToolButton->setChecked(true);
    emit ui->optionContactUsButton->toggled(true);
}

void FS::onActionAboutFerroscope()
{
    optionsToolButton->setChecked(true);
    emit ui->optionAboutButton->toggled(true);
}
