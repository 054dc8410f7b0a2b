/*
 * Declares the assertion handler setup shared by both test mains.
 */
#ifndef KELVANOR_TESTS_KVTEST_INTERNAL_H
#define KELVANOR_TESTS_KVTEST_INTERNAL_H

namespace kvtest
{
void InstallAssertHandler();
}

#endif
