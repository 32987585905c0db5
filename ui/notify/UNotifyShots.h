// formshot's pictures of the update notices (area "tasks").
#pragma once

void RegisterNotifyFormShots();
