/*
 * Hands the process's arguments to shell::Main and returns its exit code.
 */
#include "apps/shell/shell.h"

int main(int argc, char** argv) {
  return shell::Main(argc, argv);
}
