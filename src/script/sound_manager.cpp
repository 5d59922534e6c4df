/*
 * Gives the sound manager its destructor, defaulted out of line here.
 */
#include "script/sound_manager.h"

SoundManager::~SoundManager() = default;
