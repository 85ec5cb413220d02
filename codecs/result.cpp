#include "codecs/result.h"

namespace velmoran::codecs {

const char* statusText(Status s) {
    switch (s) {
    case Status::Ok: return "ok";
    case Status::InvalidArgument: return "invalid argument";
    case Status::TooSmall: return "picture too small";
    case Status::TooLarge: return "picture too large for the format";
    case Status::WrongSize: return "wrong picture size";
    case Status::OutOfMemory: return "out of memory";
    case Status::IoError: return "file error";
    case Status::Unavailable: return "format not installed";
    }
    return "unknown";
}

}  // namespace velmoran::codecs
