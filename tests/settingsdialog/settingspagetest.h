#pragma once
// What the settings-page tests share: a page shown as the settings dialog
// shows it (in the dialog frame, beside where the page list goes, in the
// program's look) and the settings a case changes put back when it ends.

#include "core/configer.h"
#include "tests/ui/guitestkit.h"
#include "ui/dialogcontentbase.h"
#include "ui/formathelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QVariant>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace SettingsPageTest {

constexpr int kWaitMs = 30000;

// Holds one page at the size the dialog's page stack gives it.
class PageHost : public VDialogContentBase
{
public:
    explicit PageHost(QWidget* page)
    {
        setFixedSize(660, 470);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(page);
    }
};

// Runs the page in a frame titled as the settings dialog; the step works it,
// the screenshot (when named) is taken and the frame ends with the step's code.
inline int runFramed(QWidget* page, const std::function<int()>& step, const char* screenshot = nullptr)
{
    VFrameDialog frame(QStringLiteral("系统设置"), new PageHost(page), VFrameDialog::Ok | VFrameDialog::Cancel);
    frame.setContentMargins(20, 20, 18, 15);
    UiTest::whenShown([step, screenshot](QDialog* wrapper, VFrameDialog* running) {
        const int end = step();
        QApplication::processEvents();
        if (screenshot) {
            EXPECT_TRUE(wrapper->grab().save(UiTest::screenshotPath(screenshot))) << screenshot;
        }
        if (QAbstractButton* b = UiTest::buttonWithCode(running, end))
            QTest::mouseClick(b, Qt::LeftButton);
    });
    return frame.exec();
}

// Opens the page's drop-down list of the name in its frame, in the program's
// look, and says where it opened (a list with fewer than two entries gets
// two of the given entries first, so that it has a list to show).
inline UiTest::DropDown dropDownOf(QWidget* page, const char* name, const QStringList& entries, const char* shot)
{
    UiTest::ProgramLookScope look;
    UiTest::DropDown seen;
    runFramed(page, [page, name, entries, shot, &seen] {
        auto* combo = page->findChild<QComboBox*>(QLatin1String(name));
        if (combo && combo->count() < 2)
            combo->addItems(entries);
        if (combo && combo->isVisible())
            seen = UiTest::openDropDown(combo, UiTest::screenshotPath(shot));
        return int(VFrameDialog::Cancel);
    });
    return seen;
}

using UiTest::whenRunning;

// Keeps the named settings and the program's look, and puts them back.
class KeepSettings
{
public:
    explicit KeepSettings(const QStringList& names)
    {
        for (const QString& name : names)
            m_values.insert(name, VConfiger::instance()->getString(name));
        m_style = qApp->styleSheet();
        qApp->setStyleSheet(loadAppStyleSheet());
    }
    ~KeepSettings()
    {
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
            VConfiger::instance()->setValue(it.key(), it.value());
        qApp->setStyleSheet(m_style);
    }

private:
    QVariantMap m_values;
    QString m_style;
};

}  // namespace SettingsPageTest
