// Kept apart from the rest of the layer: only a program that starts child
// programs pulls in the program-execution layer.

#include "platform/dos/dos_exec.h"
#include "platform/screen/video.h"

namespace screen {

void RegisterChildHooks() { dos::SetChildHooks(&SuspendForChild, &ResumeAfterChild); }

}  // namespace screen
