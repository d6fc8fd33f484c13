// Races that ThreadSanitizer reports inside system libraries built without the
// sanitizer: Mesa's software rasteriser synchronises its own worker threads, and
// FFmpeg counts the references of its buffers with atomics, in ways the sanitizer
// cannot see. A report is dropped when a frame of one of these libraries is on
// one of its stacks; races between the engine's own frames are still reported.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:swrast_dri.so\n"
           "race:libavutil.so\n"
           "race:libavcodec.so\n"
           "race:libavformat.so\n"
           "race:libswscale.so\n";
}
