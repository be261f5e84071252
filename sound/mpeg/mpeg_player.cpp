// The player object: construction over the four kinds of source, finding the
// streams, switching and driving the parts together, seeking, and the error
// text that the flat interface reports.
#include "sound/mpeg/mpeg_player.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "qel_error.h"

namespace {

// Null both when there is no audio part and when the part holds no error, so the caller has one
// pointer to test.
const char *AudioErrorText(MPEGaudio *audio) { return audio ? audio->Error().TheError() : nullptr; }

} // namespace

// A player with no source keeps the null pointers and false flags of the member initialisers, so
// Start and Halt do nothing and SeekStreams returns false.
MPEG::MPEG() { error_.ClearError(); }

MPEG::MPEG(const char *file, bool use_audio_device)
{
    QEL_RWops *source = QEL_RWFromFile(file, "rb");
    if (!source) {
        ClearMembers();
        error_.SetText("%s", QEL_GetError());
        return;
    }
    Setup(source, use_audio_device);
}

// A duplicated descriptor shares its file offset with the original, so reading here also moves the
// caller's position.
MPEG::MPEG(int descriptor, bool use_audio_device)
{
    // The descriptor stays the caller's: the stream reads a duplicate of it,
    // which the player closes with the stream.
    const int own = dup(descriptor);
    FILE *file = own >= 0 ? fdopen(own, "rb") : nullptr;
    if (!file) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        if (own >= 0)
            close(own);
        ClearMembers();
        error_.SetText("%s", std::strerror(error));
        return;
    }
    QEL_RWops *source = QEL_RWFromFP(file, 1);
    if (!source) {
        // The stream that would have taken over the FILE was not made, so it is closed here, and
        // the duplicate descriptor with it.
        std::fclose(file);
        ClearMembers();
        error_.SetText("%s", QEL_GetError());
        return;
    }
    Setup(source, use_audio_device);
}

MPEG::MPEG(const void *data, int size, bool use_audio_device)
{
    memory_copy_ = size > 0 ? static_cast<uint8_t *>(std::malloc(size_t(size))) : nullptr;
    QEL_RWops *source = memory_copy_ ? QEL_RWFromMem(memory_copy_, size) : nullptr;
    if (!source) {
        // ClearMembers nulls the pointer right after this, so the destructor cannot free the block
        // a second time.
        std::free(memory_copy_);
        ClearMembers();
        error_.SetText("%s", size > 0 ? QEL_GetError() : "No data");
        return;
    }
    // The bytes must be in place before Setup, which hands the stream to the demultiplexer and
    // moves to the first packets.
    std::memcpy(memory_copy_, data, size_t(size));
    Setup(source, use_audio_device);
}

MPEG::MPEG(QEL_RWops *source, bool use_audio_device)
{
    if (!source) {
        ClearMembers();
        error_.SetText("%s", QEL_GetError());
        return;
    }
    Setup(source, use_audio_device);
}

// Frees nothing and leaves error_ and audio_frame_bytes_ alone, so whatever the pointers own must
// be released beforehand.
void MPEG::ClearMembers()
{
    audio_queue_ = video_queue_ = nullptr;
    system_ = nullptr;
    memory_copy_ = nullptr;
    source_ = nullptr;
    audio_playback_ = video_playback_ = nullptr;
    audio_ = nullptr;
    video_ = nullptr;
    audio_on_ = video_on_ = use_audio_device_ = loop_ = pause_ = false;
}

// Shared end of the constructors that obtained a stream. From here on the player owns the source,
// and the destructor closes it.
void MPEG::Setup(QEL_RWops *source, bool use_audio_device)
{
    source_ = source;
    use_audio_device_ = use_audio_device;
    system_ = new (std::nothrow) MPEGsystem(source);

    error_.ClearError();
    audio_queue_ = video_queue_ = nullptr;
    audio_playback_ = video_playback_ = nullptr;
    audio_ = nullptr;
    video_ = nullptr;
    audio_on_ = use_audio_device;
    video_on_ = false;
    loop_ = pause_ = false;

    if (!system_) {
        error_.SetText("Out of memory");
        return;
    }
    FindStreams();
    // Passing the flags back through the setters clears them where no part could be made, ties the
    // video clock to the audio part, and disables a queue that has no reader.
    SetAudioOn(audio_on_);
    SetVideoOn(video_on_);
    if (!audio_queue_ && !video_queue_)
        error_.SetText("No audio/video stream found in MPEG");
    // The most specific text wins: the video part's, else the audio part's,
    // else the demultiplexer's.
    error_.TakeErrorFrom(system_->Error());
    if (const char *text = AudioErrorText(audio_))
        error_.SetText("%s", text);
    if (video_)
        error_.TakeErrorFrom(video_->Error());
}

void MPEG::FindStreams()
{
    // The queue array ends with a null pointer. The first queue of each kind gets the part; later
    // ones with the same id are passed over.
    for (MPEGqueue **q = system_->Queues(); *q; ++q) {
        MPEGqueue *queue = *q;
        if (queue->StreamId() == MPEG_VIDEO_STREAMID && !video_queue_) {
            video_queue_ = queue;
            video_on_ = true;
            // A new queue's reader stands on an empty head, where CopyData delivers nothing, so it
            // is moved to the first packet before the part is built on it.
            queue->NextPacket(true, true);
            video_ = new (std::nothrow) MPEGvideo(queue);
            video_playback_ = video_;
        } else if (queue->StreamId() == MPEG_AUDIO_STREAMID && !audio_queue_) {
            audio_queue_ = queue;
            // Audio is switched on for a found stream even when use_audio_device is false; that
            // flag is only handed to the part.
            audio_on_ = true;
            queue->NextPacket(true, true);
            audio_ = new (std::nothrow) MPEGaudio(queue, use_audio_device_);
            audio_playback_ = audio_;
        }
    }
}

MPEG::~MPEG()
{
    if (video_on_)
        video_->Halt();
    if (audio_on_)
        audio_->Halt();
    // The parts' destructors stop their threads before the queues go.
    delete video_;
    delete audio_;
    delete system_;
    // The stream is closed only after the demultiplexer that was given it is gone, and the memory
    // block is freed last because a memory stream reads from it.
    if (source_)
        source_->close(source_);
    std::free(memory_copy_);
}

const char *MPEG::ErrorText()
{
    // An error already held is kept; the demultiplexer's is taken only when the player has none.
    if (!error_.WasError() && system_)
        error_.TakeErrorFrom(system_->Error());
    return error_.TheError();
}

void MPEG::SetAudioOn(bool flag)
{
    // Keeps the rule that audio_on_ implies a non-null audio_, which lets the other methods test
    // the flag alone before they call the part.
    audio_on_ = flag && audio_;
    if (audio_ && !audio_on_)
        audio_->Halt();
    if (video_)
        video_->SetClockSource(audio_on_ ? audio_ : nullptr);
    // A disabled queue drops what the demultiplexer appends, so packets that no part will read do
    // not pile up.
    if (audio_queue_)
        audio_queue_->SetEnabled(audio_on_);
}

void MPEG::SetVideoOn(bool flag)
{
    video_on_ = flag && video_;
    if (video_ && !video_on_)
        video_->Halt();
    if (video_queue_)
        video_queue_->SetEnabled(video_on_);
}

void MPEG::Start()
{
    if (audio_on_)
        audio_->Start();
    if (video_on_)
        video_->Start();
}

void MPEG::Halt()
{
    if (video_on_)
        video_->Halt();
    if (audio_on_)
        audio_->Halt();
}

void MPEG::TogglePause()
{
    // The player's own flag tells GetState that stopped parts are paused rather than finished, and
    // SeekToByte that they must be paused again.
    pause_ = !pause_;
    if (video_on_)
        video_->TogglePause();
    if (audio_on_)
        audio_->TogglePause();
}

int MPEG::PartsState()
{
    return ((video_on_ && video_->GetState() == 1) || (audio_on_ && audio_->GetState() == 1)) ? 1 : 0;
}

// Looping happens here, not in a thread: when the parts have stopped, a call rewinds and restarts
// them, so a looping player depends on being polled.
int MPEG::GetState()
{
    int state = PartsState();
    if (state == 0 && loop_ && !pause_) {
        SeekStreams(0);
        Start();
        state = PartsState();
    }
    return state;
}

// A halted audio part's decode thread still runs until its ring is full, and
// one that is switched off may be parked in the demultiplexer: both must be
// gone before the queues they read are reset.
void MPEG::StopAudioThread()
{
    if (audio_)
        audio_->ReturnToStart();
}

// Stops the parts, moves the demultiplexer, then sets the clocks. On false after the halts the
// parts stay stopped; on success the caller must still call Start.
bool MPEG::SeekStreams(int offset)
{
    if (!system_)
        return false;
    if (video_on_)
        video_->Halt();
    if (audio_on_)
        audio_->Halt();
    // Also reaches a video part that is switched off, which the test above passes over.
    if (video_)
        video_->Halt();
    StopAudioThread();
    if (!system_->SeekToByte(offset))
        return false;
    if (audio_queue_ && audio_on_) {
        // The clock needs a real time stamp, so unstamped packets are skipped. With stamps -1.0,
        // -1.0 and 0.52 the reader stops on the third packet and the clock starts at 0.52. Running
        // out of packets fails the seek.
        while (audio_queue_->CurrentTimestamp() == -1.0)
            if (!audio_queue_->NextPacket(true, true))
                return false;
    }
    if (video_queue_ && video_on_) {
        while (video_queue_->CurrentTimestamp() == -1.0)
            if (!video_queue_->NextPacket(true, true))
                return false;
    }
    // Audio alone takes its time from the byte offset; beside a video part, each clock starts from
    // its own queue's stamp.
    if (audio_ && !video_) {
        audio_->ReturnToStart();
        audio_->ResetClock(system_->TimeAtByte(offset));
    } else if (audio_) {
        audio_->ReturnToStart();
        audio_->ResetClock(audio_queue_->CurrentTimestamp());
    }
    if (video_) {
        video_->ReturnToStart();
        video_->ResetClock(video_queue_->CurrentTimestamp());
    }
    return true;
}

void MPEG::SeekToByte(int offset)
{
    if (!system_ || system_->ByteLength() < offset)
        return;
    // Must be read before SeekStreams, which halts the parts.
    const bool was_playing = GetState() == 1;
    if (!SeekStreams(offset))
        return;
    if (was_playing)
        Start();
    if (video_on_ && !was_playing)
        video_->RenderFrameNumber(0);
    // A part's halt clears its paused flag, so toggling here pauses it again while pause_ stays
    // true.
    if (pause_) {
        if (video_on_)
            video_->TogglePause();
        if (audio_on_)
            audio_->TogglePause();
    }
}

void MPEG::SkipSeconds(float seconds)
{
    if (!system_)
        return;
    // With a system queue the demultiplexer skips for all streams at once; otherwise each part
    // that is on skips by itself.
    if (system_->FindQueue(MPEG_SYSTEM_STREAMID)) {
        system_->SkipSeconds(seconds);
        return;
    }
    if (video_on_)
        video_->SkipSeconds(seconds);
    if (audio_on_)
        audio_->SkipSeconds(seconds);
}

bool MPEG::DescribeAudio(MPEGaudioDetails *details) { return audio_on_ && audio_->DescribeAudio(details); }

void MPEG::SetVolume(int volume)
{
    if (audio_on_)
        audio_->SetVolume(volume);
}

bool MPEG::GetWantedAudioSpec(QEL_AudioSpec *spec)
{
    if (!audio_queue_ || !audio_)
        return false;
    const bool ok = audio_->GetWantedSpec(spec);
    // Two bytes per sample, so stereo gives 4. A size already known, such as one from
    // UseActualAudioSpec, is not replaced.
    if (ok && !audio_frame_bytes_)
        audio_frame_bytes_ = spec->channels * 2;
    return ok;
}

void MPEG::UseActualAudioSpec(QEL_AudioSpec *spec)
{
    if (!audio_queue_ || !audio_)
        return;
    audio_->UseActualSpec(spec);
    audio_frame_bytes_ = (spec->channels ? spec->channels : 1) * 2;
}

int MPEG::AudioFrameBytes()
{
    if (!audio_frame_bytes_) {
        QEL_AudioSpec spec{};
        // On success this call also fills audio_frame_bytes_; without a spec the answer is 2, one
        // 16-bit mono sample.
        if (!GetWantedAudioSpec(&spec))
            return 2;
    }
    return audio_frame_bytes_;
}

bool MPEG::DescribeVideo(MPEGvideoDetails *details) { return video_on_ && video_->DescribeVideo(details); }

bool MPEG::AttachDisplay(QEL_Surface *surface, QEL_Mutex *mutex, MOVLA_DisplayCallback callback)
{
    return video_on_ && video_->AttachDisplay(surface, mutex, callback);
}

void MPEG::PlaceDisplay(int x, int y)
{
    if (video_on_)
        video_->PlaceDisplay(x, y);
}

void MPEG::ScaleDisplay(int width, int height)
{
    if (video_on_)
        video_->ScaleTo(width, height);
}

void MPEG::SetVisibleRegion(int x, int y, int width, int height)
{
    if (video_on_)
        video_->SetVisibleRegion(x, y, width, height);
}

void MPEG::RenderFrameNumber(int frame)
{
    if (video_on_)
        video_->RenderFrameNumber(frame);
}

void MPEG::RenderLastFrame(QEL_Surface *surface, int x, int y)
{
    if (video_on_)
        video_->Halt();
    if (audio_on_)
        audio_->Halt();
    if (video_on_)
        video_->RenderLastFrame(surface, x, y);
    // Rewinds after the frame is drawn, so the next Start plays from the beginning.
    SeekStreams(0);
}

MOVLA_Filter *MPEG::SetVideoFilter(MOVLA_Filter *filter) { return video_on_ ? video_->SetFilter(filter) : nullptr; }

void MPEG::DescribeSystem(MPEGsystemDetails *details)
{
    if (!details || !system_)
        return;
    details->byteLength = system_->ByteLength();
    details->bytePosition = system_->BytePosition();
    details->timeLength = system_->Duration();
    details->timePosition = 0.0;
    if (video_)
        details->timePosition = video_->PlayTime();
    // With both parts present the audio time replaces the video time; with neither it stays 0.0.
    if (audio_)
        details->timePosition = audio_->PlayTime();
}
