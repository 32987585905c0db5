/*
 * Takes the item count from the source set, 0 without one.
 */
#include "engine/UItemMapOptions.h"

#include "engine/USourceSetOptions.h"

int TItemMapOptions::GetItemCount() { return SourceSet ? SourceSet->GetItemCount() : 0; }
