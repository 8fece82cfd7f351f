#pragma once

#include <QDialog>
#include <array>

#include "app/PedalAssignment.h"

class PedalMonitor;
class QComboBox;
class QLabel;
class QRadioButton;

// "Fußschalter": the command of each pedal, how the middle pedal plays, and which foot controls are
// connected, or why one cannot be read and how to change that. "Zurücksetzen" shows the usual assignment;
// OK keeps what is shown.
class PedalDialog : public QDialog {
    Q_OBJECT
public:
    PedalDialog(const PedalAssignment &assignment, const PedalMonitor &monitor, int resumeBackMs,
                QWidget *parent = nullptr);

    PedalAssignment assignment() const;

private:
    QWidget *createAssignment(int resumeBackMs);
    void showAssignment(const PedalAssignment &assignment);
    void showDevices();
    void enableMiddleModes();

    const PedalMonitor &m_monitor;
    std::array<QComboBox *, pedalCount> m_commands{};
    QRadioButton *m_holds;
    QRadioButton *m_toggles;
    QLabel *m_devices;
};
