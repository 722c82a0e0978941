/*
 * vector-state: which vector registers the OS saves for this process, read
 * straight from the CPU (cpuid, then xgetbv), without the add-on and without
 * libgcc's feature checks that the add-on relies on.
 *
 *   cc test/reference/vector-state.c -o /tmp/vector-state
 *
 * Prints one line: "osxsave=<0|1> xcr0=0x<hex>". XCR0 is 0 when the OS has
 * not enabled XSAVE (reading it would then fault). Its bits 1 and 2 (SSE
 * and AVX state) are both needed for AVX2, and bits 5 to 7 (AVX-512 opmask
 * and upper registers) as well for AVX-512.
 */
#include <cpuid.h>
#include <stdio.h>

int main(void)
{
    unsigned eax, ebx, ecx, edx;
    unsigned osxsave = 0;
    unsigned long long xcr0 = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) osxsave = (ecx >> 27) & 1;
    if (osxsave) {
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (unsigned long long)hi << 32 | lo;
    }
    printf("osxsave=%u xcr0=0x%llx\n", osxsave, xcr0);
    return 0;
}
