#include "imaging/failure_text.h"

#include <cerrno>

namespace velmoran {

QString systemErrorText(int err) {
    switch (err) {
    case EACCES:
    case EPERM: return QStringLiteral("没有权限");
    case ENOENT: return QStringLiteral("文件或文件夹不存在");
    case ENOTDIR: return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR: return QStringLiteral("这是一个文件夹");
    case EEXIST: return QStringLiteral("这不是普通文件，而是设备、管道或套接字");
    case ENOSPC: return QStringLiteral("磁盘空间不足");
    case EDQUOT: return QStringLiteral("超出了磁盘配额");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENAMETOOLONG: return QStringLiteral("文件名太长");
    case ELOOP: return QStringLiteral("符号链接太多或形成了循环");
    case EFBIG: return QStringLiteral("文件太大");
    case EIO: return QStringLiteral("磁盘读写出错");
    case ENOMEM: return QStringLiteral("内存不足");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正在被使用");
    case EXDEV: return QStringLiteral("不能跨磁盘替换文件");
    case EAGAIN: return QStringLiteral("资源暂时不可用");
    case ENXIO:
    case ENODEV: return QStringLiteral("设备不存在");
    default: return QStringLiteral("系统错误 %1").arg(err);
    }
}

QString writeFailureText(const codecs::Result& result) {
    switch (result.status) {
    case codecs::Status::Ok: return {};
    case codecs::Status::IoError:
        return result.systemError ? systemErrorText(result.systemError) : QStringLiteral("文件写入出错");
    case codecs::Status::OutOfMemory: return QStringLiteral("内存不足");
    case codecs::Status::TooSmall: return QStringLiteral("图片太小，这种格式无法保存");
    case codecs::Status::TooLarge: return QStringLiteral("图片太大，这种格式容纳不下");
    case codecs::Status::WrongSize: return QStringLiteral("图片大小不符合这种格式的要求");
    case codecs::Status::InvalidArgument: return QStringLiteral("保存选项无效");
    case codecs::Status::Unavailable: return QStringLiteral("保存这种格式的组件没有安装或无法载入");
    }
    return QStringLiteral("未知错误");
}

}  // namespace velmoran
