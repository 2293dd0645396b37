#pragma once

#include <QTextDocument>
#include <QWidget>

class QAction;
class QPlainTextEdit;

namespace varentek::lvx::shared_toolkit {
class ErrorFrame;
}

namespace norda::config_toolkit {

class ZvLineEditWithButton;

// A read-only plain text in a fixed-width font under a find bar: matches are
// highlighted while typing, find next and previous wrap around, and a search
// without a match turns the bar red.
class ZvSearchableTextView : public QWidget
{
    Q_OBJECT

public:
    explicit ZvSearchableTextView(QWidget* parent = nullptr);

    // Keeps the vertical scroll position.
    void setText(const QString& text);
    QString searchText() const;
    void setSearchText(const QString& text);
    void find(QTextDocument::FindFlags flags);

    QAction* findNextAction() const { return m_findNextAction; }
    QAction* findPreviousAction() const { return m_findPreviousAction; }
    QAction* findAction() const { return m_findAction; }
    ZvLineEditWithButton* searchField() const { return m_searchField; }
    varentek::lvx::shared_toolkit::ErrorFrame* searchFrame() const { return m_searchFrame; }
    QPlainTextEdit* textEdit() const { return m_textEdit; }
    bool matchFound() const { return m_matchFound; }

public slots:
    void findNext();
    void findPrevious();

private slots:
    void updateHighlight(QString searchText);
    void showContextMenu(QPoint pos);
    void focusFind();

private:
    QAction* m_findNextAction;
    QAction* m_findPreviousAction;
    QAction* m_findAction;
    ZvLineEditWithButton* m_searchField;
    varentek::lvx::shared_toolkit::ErrorFrame* m_searchFrame;
    QPlainTextEdit* m_textEdit;
    bool m_matchFound = false;
};

} // namespace norda::config_toolkit
