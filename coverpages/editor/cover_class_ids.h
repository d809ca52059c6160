// The class ids of cover pages and of the two kinds of object on them.
#pragma once

#include "platform/ole/ole_types.h"

namespace cover {

// The root storage of a cover page file.
inline const ole::CLSID CLSID_CoverPage = *ole::CLSID::FromString("{1A1D9141-EA47-101A-BB57-0298DFEFEA9D}");
// A static text (the text server).
inline const ole::CLSID CLSID_PageNote = *ole::CLSID::FromString("{A2482540-0F5D-101B-BB57-00608CC0BA93}");
// An address-book field (the field server).
inline const ole::CLSID CLSID_PageSlot = *ole::CLSID::FromString("{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}");

}  // namespace cover
