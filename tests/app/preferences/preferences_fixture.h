/*
 * Gives preference-dialog tests a shown 900×640 parent screen and opens a PreferencesDialog on a
 * chosen page, starting the controller first if no test has. Widgets are then looked up in the
 * dialog's page content by object name or by switch title. The input helpers send real mouse
 * clicks and key presses, so each change reaches the dialog's draft through the same signals a
 * user would trigger. openDialog, or a test's own dialog construction, must come before any lookup
 * or click helper, since they all read the dialog member. applied() then waits for an apply
 * started by clickApply or clickOk to finish.
 */
#pragma once

#include "support/controller_fixture.h"

#include "app/ui/dialogs/filled_button.h"
#include "app/ui/preferences/preferences_dialog.h"
#include "app/ui/preferences/switch_row.h"
#include "app/ui/preferences/time_picker.h"
#include "app/ui/widgets/num_field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <memory>

namespace hl::test {

// A started controller over the scripted engine, a screen, and a
// preferences dialog opened over it.
class PreferencesFixture : public ControllerFixture {
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        screen = std::make_unique<QWidget>();
        screen->resize(900, 640);
        screen->show();
    }

    void TearDown() override
    {
        // Clears any picker a test installed, so a lambda that captures that test's locals is not
        // left behind for the next test.
        time_picker::setPicker(nullptr);
        // The dialog is reset before the screen it was created over and before the base teardown,
        // so it never outlives the objects its context points at.
        dialog.reset();
        screen.reset();
        ControllerFixture::TearDown();
    }

    UiContext context() const { return UiContext{controller.get(), settings.get(), screen.get()}; }

    PreferencesDialog& openDialog(int page = 0, AppSettings initial = baseSettings())
    {
        // A test that already called started with custom settings keeps that controller, and the
        // initial argument is then ignored.
        if (!controller)
            started(std::move(initial));
        dialog = std::make_unique<PreferencesDialog>(context(), page, screen.get());
        dialog->show();
        // Lets pending show and layout events run, so widgets report their real visibility before
        // the test inspects them.
        QApplication::processEvents();
        return *dialog;
    }

    void showPage(int page)
    {
        dialog->showPage(page);
        QApplication::processEvents();
    }

    template <class W>
    W* find(const QString& name) const
    {
        W* widget = dialog->pageContent()->findChild<W*>(name);
        // A missing widget records a non-fatal failure naming it and returns null, so callers
        // still ASSERT before using it.
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    SwitchRow* switchRow(const QString& title) const
    {
        // Matches the row's title exactly and returns the first match.
        for (SwitchRow* row : dialog->pageContent()->findChildren<SwitchRow*>()) {
            if (row->title() == title)
                return row;
        }
        ADD_FAILURE() << "no switch " << title.toStdString();
        return nullptr;
    }

    QLineEdit* numEdit(const QString& name) const
    {
        NumField* field = find<NumField>(name);
        return field ? field->lineEdit() : nullptr;
    }

    // Replaces the field's text by typing.
    static void retype(QLineEdit* edit, const QString& text)
    {
        // An ASSERT in a void helper returns only from the helper, not from the calling test.
        ASSERT_NE(edit, nullptr);
        // Select-all and then Backspace clears the old text, so the typed text replaces it instead
        // of being appended; an empty text leaves the field blank.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }

    void flip(const QString& title)
    {
        SwitchRow* row = switchRow(title);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
    }

    void clickApply() { click(dialog->applyButton()); }
    void clickOk() { click(dialog->okButton()); }

    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Waits until an apply in flight is over.
    bool applied() const
    {
        // Polls until there is no dialog or its apply has ended, and returns eventually's result,
        // so callers ASSERT on it to stop on a time-out.
        return eventually([this] { return !dialog || !dialog->isApplying(); });
    }

    std::unique_ptr<QWidget> screen;
    std::unique_ptr<PreferencesDialog> dialog;
};

} // namespace hl::test
