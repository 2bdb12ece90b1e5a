# The real-DOS target: MZ .EXE files for a 386 or later in real mode, built
# from the same sources as the native programs with Debian's g++ -m16, nasm
# and ld with our linker script (pc/dos/dos.ld). The native build configures
# this one by itself in build/dos; by hand:
#   cmake -S . -B build-dos --toolchain cmake/dos-toolchain.cmake [-DINTRO_PICTURE=build/intro/picture.pcx]
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(PC_TARGET dos)

get_filename_component(PC_DOS_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_NASM_COMPILER nasm)
set(CMAKE_ASM_NASM_OBJECT_FORMAT elf32)
set(CMAKE_ASM_NASM_FLAGS_INIT "-w+all")
# Nothing here links against a C library: the compiler checks make archives.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Freestanding C++ in 16-bit code: no exceptions, no RTTI, no library; our
# own <cstdint>, <cstddef> and <cstring> (pc/dos/include); string operations
# through our memcpy/memset.
set(CMAKE_CXX_FLAGS_INIT "-std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdlib -nostdinc++ \
-fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-stack-protector \
-fno-threadsafe-statics -fno-use-cxa-atexit -mgeneral-regs-only -mstringop-strategy=libcall \
-ffunction-sections -fdata-sections -fno-common -Wall -Wextra -Werror=return-type \
-isystem ${PC_DOS_ROOT}/pc/dos/include -I ${PC_DOS_ROOT} -DPC_DOS=1")
set(CMAKE_C_FLAGS_INIT "-m16 -march=i386 -ffreestanding")

# A program is linked into NAME.elf with the linker script, then its image
# is cut out as NAME.EXE (dos_program in pc/dos/CMakeLists.txt).
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld -m elf_i386 -nostdlib --gc-sections -z noexecstack --no-warn-rwx-segments -T ${PC_DOS_ROOT}/pc/dos/dos.ld <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX .elf)
set(CMAKE_EXECUTABLE_SUFFIX_CXX .elf)
