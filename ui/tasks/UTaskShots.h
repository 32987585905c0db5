// formshot's forms of the tasks area: the task list with sample tasks, every page
// of the new-task wizard and of the properties dialog, and the account question.
#pragma once

void RegisterTaskFormShots();
