// The entry of the GStreamer module (libcorvana-gstreamer.so), which the app opens when it makes its
// first player or recorder: GStreamer stays out of the launch.
#include "kit/host/GStreamerEngine.h"
#include "kit/host/GStreamerRecorder.h"

extern "C" __attribute__((visibility("default"))) void corvanaGStreamerModule(kit::MediaPlayer::EngineFactory* player,
                                                                              kit::AudioRecorder::Maker* recorder) {
    *player = kit::host::gstreamerEngineFactory();
    *recorder = [] { return std::static_pointer_cast<kit::AudioRecorder>(kit::host::GStreamerRecorder::make()); };
}
