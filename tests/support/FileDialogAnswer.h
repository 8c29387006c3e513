#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

// Answers the next file dialog the program opens with `path`, as a user typing the name and
// pressing Save would. What the dialog offered (its folder and file) is kept for the test.
struct FileDialogAnswer
{
    QString offeredFolder;
    QString offeredFile;
    bool answered = false;

    explicit FileDialogAnswer(const QString &path)
    {
        auto *timer = new QTimer;
        m_timer = timer;
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, path] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<QFileDialog *>(w);
                if (!d || !d->isVisible())
                    continue;
                timer->stop();
                timer->deleteLater();
                offeredFolder = d->directory().absolutePath();
                offeredFile = d->selectedFiles().value(0);
                d->setDirectory(QFileInfo(path).absolutePath());
                d->selectFile(QFileInfo(path).fileName());
                // Typed as a user would: the name box is what Save reads.
                if (auto *name = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(path);
                QMetaObject::invokeMethod(d, "accept"); // the Save button's slot
                answered = true;
                return;
            }
        });
        timer->start();
    }
    ~FileDialogAnswer() { delete m_timer.data(); }
    FileDialogAnswer(const FileDialogAnswer &) = delete;
    FileDialogAnswer &operator=(const FileDialogAnswer &) = delete;

private:
    QPointer<QTimer> m_timer;
};
