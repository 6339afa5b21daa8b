// PaymentController, the yearly import: its dry run, the import itself and the template.

import { boundObject } from './define';

export interface ImportRequest {
  /** The whole data URL of the workbook. */
  fileBase64: string;
  defaultMonthlyFeeCents: number;
  splitStartMonth: number;
  targetYear: number;
  overwriteExisting: boolean;
  /** The import only: the page's name for the run's "import:progress" events. */
  progressId?: string;
}

/** "import:progress": where a running import stands, under the name its page gave it. */
export interface ImportProgressEvent {
  progressId?: string;
  /** "reading", "analysing", "writing" or "verifying". */
  phase?: string;
  completed?: number;
  total?: number;
}

/** What a row note or an issue names beside its code; each absent when it has none. */
export interface NoteArgs {
  /** The sheet cell, "F5". */
  cell?: string;
  /** The cell's text as read. */
  value?: string;
  /** "YYYY-MM": the month paid. */
  month?: string;
  /** "YYYY-MM-DD": the date used. */
  date?: string;
  /** A stored payment's status, as stored. */
  status?: string;
  /** The field a record refused. */
  field?: string;
  /** The sheet read. */
  sheet?: string;
  /** The heading a header cell should hold. */
  expected?: string;
  /** Another sheet row the note points at. */
  row?: number;
  count?: number;
  year?: number;
  amountCents?: number;
  /** What a split could not place. */
  restCents?: number;
}

/** A note on an imported row: a code and its arguments, worded by the page. */
export interface ImportNote extends NoteArgs {
  code: string;
}

export interface ValidationIssue extends NoteArgs {
  index: number;
  houseId?: string;
  code: string;
  message: string;
}

export interface ImportPreview {
  targetYear: number;
  totalRows: number;
  validRows: number;
  errorRows: number;
  residencesToCreate: number;
  residencesToUpdate: number;
  residentsToCreate: number;
  paymentsToCreate: number;
  paymentsToOverwrite: number;
  paymentsToSkip: number;
  totalAmountCents: number;
  incompleteHouseCount: number;
  /** The sheet read. */
  sheet?: string;
}

export interface IncompleteHouse {
  houseId: string;
  ownerName: string;
  missingFields: string[];
  impact: string;
}

export interface ValidateImportAnswer {
  errors: ValidationIssue[];
  warnings: ValidationIssue[];
  preview: ImportPreview;
  incompleteHouses: IncompleteHouse[];
}

export interface ImportItem {
  index: number;
  houseId?: string;
  residentName?: string;
  phone?: string;
  email?: string;
  /** The internal text of the row's failure; the page words `errorNote`. */
  error?: string;
  /** The code of the row's failure. */
  errorNote?: ImportNote;
  /** The row's notes, in the order they arose. */
  notes?: ImportNote[];
  /** "unconfirmed": none of the row's writes failed, but whether some are stored is not known. */
  status?: 'unconfirmed';
}

export interface VerificationIssue {
  severity: string;
  code: string;
  message: string;
  houseId?: string;
  month?: string;
}

export interface Verification {
  expectedAmountCents: number;
  actualAmountCents: number;
  expectedPaymentCount: number;
  actualPaymentCount: number;
  expectedResidenceCount: number;
  actualResidenceCount: number;
  sampledCount: number;
  issues?: VerificationIssue[];
}

export interface ImportAnswer {
  total: number;
  succeeded: number;
  failed: number;
  skipped?: number;
  /** Rows whose writes' outcome is partly unknown (neither succeeded nor failed). */
  unconfirmed?: number;
  items: ImportItem[];
  residenceCount?: number;
  residentCount?: number;
  paymentCount?: number;
  totalAmountCents?: number;
  /** Payments whose write's outcome is unknown. */
  unconfirmedPaymentCount?: number;
  createdBy?: string;
  verification?: Verification;
}

export interface TemplateAnswer {
  fileName?: string;
  fileBase64: string;
}

const bound = boundObject('PaymentController');

export const PaymentImport = {
  ValidatePaymentsImport: bound.signedIn<ImportRequest, ValidateImportAnswer>('ValidatePaymentsImport'),
  ImportPayments: bound.signedIn<ImportRequest, ImportAnswer>('ImportPayments'),
  /** Needs no sign-in: the request is an empty object. */
  DownloadImportTemplate: bound.plain<[request: Record<string, never>], TemplateAnswer>('DownloadImportTemplate'),
};
