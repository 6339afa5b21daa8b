// ReportController: the three reports, generated in the background and followed through
// "report:", "income:" and "account:" events; a ready report can be downloaded and e-mailed.

import { boundObject, type SuccessAnswer } from './define';

/** Months are 1 to 12. */
export interface ReportPeriod {
  startMonth: number;
  startYear: number;
  endMonth: number;
  endYear: number;
}

export interface AccountStatementPeriod extends ReportPeriod {
  houseId: string;
}

export interface GenerationAnswer {
  generationId: string;
}

/** The payload of a "…:progress" event. */
export interface ReportProgressEvent {
  generationId: string;
  percentage: number;
  status: string;
  error?: string;
}

/**
 * The payload of a "…:ready" event. The workbook itself is not in it: `DownloadReport`
 * answers it to the community and staff member whose generation made it.
 */
export interface ReportReadyEvent {
  generationId: string;
  fileName: string;
  emailHTML: string;
}

/** The workbook of a ready report. */
export interface ReportFile {
  fileName: string;
  fileBase64: string;
}

/** The payload of a "…:error" event. */
export interface ReportErrorEvent {
  generationId: string;
  error: string;
}

/**
 * The back end sends only what it generated: the request names the ready generation,
 * whose e-mail HTML, workbook and file name go with the message.
 */
export interface SendReportRequest {
  generationId: string;
  email: string;
  subject: string;
}

const bound = boundObject('ReportController');

export const ReportController = {
  GenerateDelinquencyReport: bound.signedIn<ReportPeriod, GenerationAnswer>('GenerateDelinquencyReport'),
  GenerateIncomeStatement: bound.signedIn<ReportPeriod, GenerationAnswer>('GenerateIncomeStatement'),
  GenerateAccountStatement: bound.signedIn<AccountStatementPeriod, GenerationAnswer>('GenerateAccountStatement'),
  CancelGeneration: bound.signedIn<{ generationId: string }, SuccessAnswer>('CancelGeneration'),
  SendReportByEmail: bound.signedIn<SendReportRequest, { success: boolean; hasAttachment: boolean }>(
    'SendReportByEmail',
  ),
  DownloadReport: bound.signedIn<{ generationId: string }, ReportFile>('DownloadReport'),
};
