#pragma once

class Runner;

// Declared only: no run.
Runner *makeRunner();
