// App: the program itself (version, time zone, links, updates, the import file choice).

import { boundObject } from './define';
import type { UpdateResult } from '../api';

export type { UpdateResult } from '../api';

const bound = boundObject('App');

export const App = {
  GetVersion: bound.plain<[], string>('GetVersion'),
  /** The zone the program reads its clock in ("America/Panama"). */
  GetTimeZone: bound.plain<[], string>('GetTimeZone'),
  OpenURL: bound.plain<[url: string]>('OpenURL'),
  CheckForUpdates: bound.plain<[], UpdateResult>('CheckForUpdates'),
  SelectImportFile: bound.plain<[], string>('SelectImportFile'),
  RefreshCredentials: bound.plain<[idToken: string]>('RefreshCredentials'),
  StartUpdateDownload: bound.plain<[downloadUrl: string, sha256: string]>('StartUpdateDownload', { direct: true }),
  GetUpdateState: bound.plain<[], unknown>('GetUpdateState'),
  ApplyUpdateAndRestart: bound.plain<[installerPath: string]>('ApplyUpdateAndRestart', { direct: true }),
};
