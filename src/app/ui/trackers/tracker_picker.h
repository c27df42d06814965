#pragma once

#include "app/ui/trackers/tracker_picker_model.h"
#include "utils/clock.h"

#include <QList>
#include <QString>
#include <QWidget>

class QCompleter;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStringListModel;
class QToolButton;
class QVBoxLayout;

namespace hl {

class ProgressRing;
class SettingsStore;
class SubmitLineEdit;

// The tracker section of the create-torrent dialog: built-in and user
// trackers by category, ticks for the ones to put into the torrent (each in
// a tier of its own), reachability probes and an add row.
class TrackerPicker : public QWidget {
    Q_OBJECT
public:
    explicit TrackerPicker(SettingsStore& store, QWidget* parent = nullptr);
    TrackerPicker(SettingsStore& store, TrackerProbeFn probe, Clock clock, QWidget* parent = nullptr);
    ~TrackerPicker() override;

    // In the order of the list.
    QList<QString> tickedUrls() const;
    // Probes started from now on use this one (say, bound to the user's proxy).
    void setProbe(TrackerProbeFn probe);

    TrackerPickerModel& model() { return *m_model; }

signals:
    void tickedChanged(const QList<QString>& urls);

private:
    void buildHeader(QVBoxLayout* layout);
    void buildList(QVBoxLayout* layout);
    void buildWarning(QVBoxLayout* layout);
    void buildAddRow(QVBoxLayout* layout);

    void scheduleRefresh();
    void refresh();
    void rebuildList();
    QWidget* categoryHeader(const QString& category);
    QWidget* trackerRow(const TrackerPreset& entry);
    QString dotToolTip(const QString& url) const;

    void openAddRow();
    void submitAdd();
    void cancelAdd();

    TrackerPickerModel* m_model;
    bool m_refreshQueued = false;

    QWidget* m_loading = nullptr;
    QWidget* m_content = nullptr;

    QLabel* m_count = nullptr;
    QToolButton* m_pickFastest = nullptr;
    QToolButton* m_checkNow = nullptr;
    ProgressRing* m_checkRing = nullptr;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_listHost = nullptr;
    QVBoxLayout* m_listLayout = nullptr;

    QWidget* m_warning = nullptr;
    QLabel* m_warningText = nullptr;

    QToolButton* m_addOpen = nullptr;
    QWidget* m_addRow = nullptr;
    QLineEdit* m_addCategory = nullptr;
    QLineEdit* m_addName = nullptr;
    SubmitLineEdit* m_addUrl = nullptr;
    QLabel* m_addError = nullptr;
    QStringListModel* m_categoryNames = nullptr;
    QCompleter* m_completer = nullptr;
};

} // namespace hl
