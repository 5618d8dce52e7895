/*
 * Hands the process to gas_app::run, which also decides the exit code.
 */
#include <gas_app/run.hpp>

int main() { gas_app::run(); }
