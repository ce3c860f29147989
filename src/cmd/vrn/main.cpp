#include "platform/log/log.h"

int main() {
  vrn::platform::log::Init(false);
  VRN_LOG_INFO("Verantis");
  return 0;
}
