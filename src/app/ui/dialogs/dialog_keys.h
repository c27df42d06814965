#pragma once

class QDialog;
class QPushButton;
class QWidget;

// Keyboard behaviour shared by the app's dialogs: Return presses the primary
// button (except in a multi-line field, where it starts a new line), Escape
// cancels, Tab walks the fields in the order they are shown, and the first
// field has the focus when the dialog opens.
namespace hl::dialog_keys {

// Makes `primary` the button Return presses. No other push button of the
// dialog takes Return for itself, so Return means the same wherever the focus
// is; Space still presses the focused button.
void setPrimary(QDialog* dialog, QPushButton* primary);

// Orders Tab through the widgets under `root` as their layouts show them:
// top to bottom, left to right. A scroll area holding a form stops being a
// tab stop itself. Call again after building new content.
void followLayout(QWidget* root);

// Focuses the first field in the tab order unless a widget of the dialog has
// the focus already.
void focusFirstField(QDialog* dialog);

// What a dialog needs when it is about to show: all of the above.
void prepare(QDialog* dialog, QPushButton* primary);

} // namespace hl::dialog_keys
