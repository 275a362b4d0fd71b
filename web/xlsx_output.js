'use strict';
function exportXlsx(id, path, name) {
  return {ok: false, error: `${name}: xlsx is not made here yet`, warnings: [], damage: [], rows: 0};
}
