// The entry of the GStreamer module (libcorvana-gstreamer.so), which the app opens when it makes its
// first player, recorder or sound: GStreamer stays out of the launch.
#include "kit/host/GStreamerEngine.h"
#include "kit/host/GStreamerRecorder.h"
#include "kit/host/GStreamerSound.h"

extern "C" __attribute__((visibility("default"))) void corvanaGStreamerModule(kit::MediaPlayer::EngineFactory* player,
                                                                              kit::AudioRecorder::Maker* recorder,
                                                                              kit::SystemSound::Player* sound) {
    *player = kit::host::gstreamerEngineFactory();
    *recorder = [] { return std::static_pointer_cast<kit::AudioRecorder>(kit::host::GStreamerRecorder::make()); };
    *sound = kit::host::gstreamerSoundPlayer();
}
