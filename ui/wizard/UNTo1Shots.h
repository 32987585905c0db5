#pragma once

// The N-to-1 wizard's steps for formshot: the folder step after Preview, the
// first-file step and the convert step of a three-file run.
void RegisterNTo1FormShots();
