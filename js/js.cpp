// placeholder unit until the toolchain lands
namespace js {}
