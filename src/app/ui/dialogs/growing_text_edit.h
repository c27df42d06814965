#pragma once

#include <QPlainTextEdit>

namespace hl {

// A plain-text field that grows with its text between a least and a most
// number of lines, scrolling beyond that. Tab moves the focus on.
class GrowingTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    GrowingTextEdit(int minLines, int maxLines, QWidget* parent = nullptr);

    int shownLines() const { return m_shownLines; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    int m_minLines;
    int m_maxLines;
    int m_shownLines = 0;
};

} // namespace hl
