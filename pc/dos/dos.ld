/* The layout of a DOS program built with g++ -m16: one 64 KiB segment that
 * starts with the PSP (offsets 0-FFh), the image from 100h (code, constant
 * data, data, the constructor table), then .bss and the stack up to FFFCh.
 * The file is an MZ .EXE whose 32-byte header is written here; its load
 * image is exactly the image, so "pages in file" ends where the image ends
 * and anything appended behind it stays on the disk. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

PROVIDE(STACK_BYTES = 6144);  /* a program may give its own, --defsym=STACK_BYTES=N */
HEADER_BYTES = 32;

SECTIONS
{
  .mzheader 0 : AT(0)
  {
    SHORT(0x5A4D)                               /* "MZ" */
    SHORT(__file_bytes % 512)                    /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)            /* pages in file */
    SHORT(0)                                     /* relocations: none */
    SHORT(HEADER_BYTES / 16)                     /* header paragraphs */
    SHORT(__extra_paragraphs)                    /* minimum allocation */
    SHORT(__extra_paragraphs)                    /* maximum allocation: no more than the segment */
    SHORT(0xFFF0)                                /* SS: load segment - 10h, the PSP */
    SHORT(0xFFFC)                                /* SP */
    SHORT(0)                                     /* checksum */
    SHORT(_start)                                /* IP */
    SHORT(0xFFF0)                                /* CS: the PSP, as for a .COM */
    SHORT(0x1C)                                  /* relocation table */
    SHORT(0)                                     /* overlay */
    LONG(0)
  }

  .image 0x100 : AT(HEADER_BYTES)
  {
    *(.text.start)
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array .ctors))
    __init_array_end = .;
    __image_end = .;
  }

  .bss (NOLOAD) : ALIGN(4)
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) *(.fini_array*) *(.dtors) }

  __file_bytes = HEADER_BYTES + (__image_end - 0x100);
  /* The 64 KiB segment in paragraphs, less the PSP and the load image. */
  __extra_paragraphs = 0x1000 - 0x10 - (__image_end - 0x100 + 15) / 16;
  ASSERT(__bss_end + STACK_BYTES <= 0xFFFC, "the program does not fit its 64 KiB segment")
}
