/*
 * Sets up the shared destination for each source item; when GetItemCount() is 1, item 0 gets both
 * FirstItem and LastItem.
 */
#include "engine/UNTo1ItemMapOptions.h"

#include "engine/UDestSetOptions.h"
#include "engine/USourceSetOptions.h"

#include <stdexcept>

void TNTo1ItemMapOptions::ConfigItem(int i) {
    if (!SourceSet || !DestSet) throw std::runtime_error("TNTo1ItemMapOptions.ConfigItem: the item map has no source or destination set");
    SourceSet->ConfigItem(i);
    TDestOptions& dest = *DestSet->Dest;
    dest.SharedDest = true;
    dest.FirstItem = i == 0;
    dest.LastItem = i == GetItemCount() - 1;
}
