// The forms that formshot can show, by area (the folder under
// docs/screenshots/), each made with sample content as a user would meet it.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TFormShot {
    std::string Area;
    std::string Name; // the form's objectName
    std::function<std::unique_ptr<QWidget>()> Make;
};

void RegisterFormShot(TFormShot shot);
const std::vector<TFormShot>& FormShots();
