#include "app/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QStringList>

namespace talvinor::app {

QString qtFileFilter(const QString& designedFilter) {
    const QStringList parts = designedFilter.split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        entries << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(";;"));
}

std::unique_ptr<QFileDialog> QtFileDialogs::makeDialog(QWidget* parent, Mode mode,
                                                       const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(parent, request.title, request.folder,
                                                qtFileFilter(request.filter));
    if (mode == Mode::Open) {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // The named file need not exist: Open itself decides what a missing file means.
        dialog->setFileMode(QFileDialog::AnyFile);
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    return dialog;
}

std::optional<QString> QtFileDialogs::openFile(const FileDialogRequest& request) {
    return choose(Mode::Open, request);
}

std::optional<QString> QtFileDialogs::saveFile(const FileDialogRequest& request) {
    return choose(Mode::Save, request);
}

std::optional<QString> QtFileDialogs::choose(Mode mode, const FileDialogRequest& request) {
    // Every file name of the program is relative to the current folder: whatever a dialog
    // does, the folder is the same afterwards.
    const QString currentFolder = QDir::currentPath();
    auto dialog = makeDialog(m_parent, mode, request);
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    QDir::setCurrent(currentFolder);
    if (!chosen)
        return std::nullopt;
    return dialog->selectedFiles().constFirst();
}

} // namespace talvinor::app
