/*
 * Builds one shared object on first use; its Init latches a flag.
 */
#include "services/social_util.h"

SocialUtil& SocialUtil::Instance() {
  static SocialUtil instance;
  return instance;
}

void SocialUtil::Init() {
  initialized_.store(true);
}
