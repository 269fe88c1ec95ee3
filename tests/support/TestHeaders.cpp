// The precompiled GoogleTest headers are made with this file's target; the file itself holds nothing.
