// Adds the scheduled-task list and the debug log to the MDI form manager.
#pragma once

#include "ui/main/UMDIFormManager.h"

#include <functional>

class TConvertFormManager : public TMDIFormManager {
public:
    using TMDIFormManager::TMDIFormManager;
    // The scheduled-task list, modal (nothing until its runner is installed).
    void ShowTaskList();
    // The debug memory log in a modal viewer.
    void ShowLog();

    using TRunner = std::function<void(QWidget* parent)>;
    static void SetTaskListRunner(TRunner runner);
};
