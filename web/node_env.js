// Under node the program sees the DOSPC_ settings of the shell that started it.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  for (var name in process.env) {
    if (name.indexOf('DOSPC_') === 0) ENV[name] = process.env[name];
  }
});
