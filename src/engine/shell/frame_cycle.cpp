#include "engine/shell/viewer.h"

void Viewer::RunFrame() {
  if (!bShowRunning) return;
}
