// The frame fxhost-key asked for, written between the end of the scene and
// its presentation.
#pragma once

void WriteRequestedFrameShot();
